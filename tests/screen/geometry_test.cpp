/*
 * Checks where pixels lie in the frame buffer and what the routines that fill or invert parts of
 * it write, against offsets worked out by hand and the pixel model of screen_model.h. Even rows
 * lie in the first bank and odd rows 8,192 bytes further on, 80 bytes to a row. The fill tests
 * paint the buffer with known markers, make one call and compare byte by byte; the invert test
 * compares whole frames. Each test that touches the frame buffer runs screen_init() first.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "screen/screen.h"
#include "screen_model.h"

namespace {

using namespace screen_model;

TEST(ScreenInitTest, FillsTheGeometryRecord) {
  // Cleared first, so that the values checked below come from this call and not from an earlier
  // screen_init().
  screen_geometry = ScreenGeometry{};
  screen_init();
  EXPECT_EQ(screen_geometry.base.offset, 0);
  EXPECT_EQ(screen_geometry.base.segment, 0xB800);
  EXPECT_EQ(screen_geometry.width, 640);
  EXPECT_EQ(screen_geometry.height, 200);
  EXPECT_EQ(screen_geometry.bytes_per_row, 80);
  // Integer division drops the remainders: 640 / 6 and 200 / 12.
  EXPECT_EQ(screen_geometry.text_columns, 106);
  EXPECT_EQ(screen_geometry.text_rows, 16);
}

TEST(PixelAddressTest, FollowsTheInterleavedBanks) {
  screen_init();
  struct Case {
    int16_t x, y;
    int32_t offset;
  };
  // (8, 2) is the second even row, one byte in: 80 + 1 = 0x51. (639, 199) is 0x2000 + 99 * 80 + 79
  // = 0x3F3F. Nothing is clipped: x = -1 gives the byte before the row, and x = 640 the start of
  // the next row in the same bank.
  const Case cases[] = {
      {0, 0, 0x0000},   {0, 1, 0x2000},   {8, 2, 0x0051},  {7, 0, 0x0000},
      {639, 199, 0x3F3F}, {639, 198, 0x1F3F}, {-1, 0, -1},  {-8, 0, -1},
      {-9, 0, -2},      {-1, 1, 0x1FFF},  {640, 0, 80},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pixel_address(c.x, c.y), c.offset) << "pixel (" << c.x << ", " << c.y << ")";
  }
}

TEST(FloorDivTest, RoundsTowardMinusInfinity) {
  struct Case {
    int16_t a, b, quotient;
  };
  // -9 / 8 must give -2, where C++ division truncates to -1; an exact quotient such as -16 / 8
  // stays as it is.
  const Case cases[] = {
      {-1, 8, -1}, {-8, 8, -1}, {-9, 8, -2},  {-16, 8, -2},   {0, 8, 0},
      {7, 8, 0},   {8, 8, 1},   {15, 8, 1},   {639, 8, 79},   {-32768, 8, -4096},
      {32767, 8, 4095}, {-7, 3, -3}, {6, 3, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(floor_div(c.a, c.b), c.quotient) << c.a << " / " << c.b;
  }
}

// The bytes after each bank's picture are not the program's to write.
constexpr uint8_t kGapMarker = 0xA5;
// Differs from the gap marker and from the fill bytes used below, so a picture byte that a fill
// missed shows up.
constexpr uint8_t kStaleByte = 0x3C;

class FrameBufferFillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    screen_init();
    std::memset(frame_buffer, kStaleByte, kFrameBufferSize);
    for (int bank = 0; bank < 2; ++bank) {
      // Marks the last 192 bytes of each bank: offsets 8000 to 8191 and 16192 to 16383.
      std::memset(frame_buffer + bank * kBankBytes + kBankPictureBytes, kGapMarker,
                  kBankBytes - kBankPictureBytes);
    }
  }

  static bool is_gap(int offset) { return offset % kBankBytes >= kBankPictureBytes; }
};

TEST_F(FrameBufferFillTest, ClearScreenFillsBothBanksAndNothingElse) {
  struct Case {
    int16_t fill;
    uint8_t byte;
  };
  // Only the low byte of the argument counts.
  const Case cases[] = {{0xFF, 0xFF}, {0x00, 0x00}, {0x0155, 0x55}, {-1, 0xFF}};
  for (const Case& c : cases) {
    // Repaints the buffer, or bytes left by the case before could hide a missed write or be taken
    // for a stray one.
    SetUp();
    EXPECT_EQ(clear_screen(c.fill), 0);
    for (int offset = 0; offset < kFrameBufferSize; ++offset) {
      ASSERT_EQ(frame_buffer[offset], is_gap(offset) ? kGapMarker : c.byte)
          << "fill " << c.fill << " at offset " << offset;
    }
  }
}

TEST_F(FrameBufferFillTest, ClearScreenLightsEveryPixel) {
  clear_screen(0xFF);
  const Frame frame = frame_snapshot();
  int lit = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      lit += frame_pixel(frame, x, y) ? 1 : 0;
    }
  }
  // 640 * 200. The gaps add nothing, since frame_pixel() reaches no further than byte 99 * 80 + 79
  // = 7999 of a bank.
  EXPECT_EQ(lit, 128000);
  clear_screen(0);
  const Frame cleared = frame_snapshot();
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      ASSERT_FALSE(frame_pixel(cleared, x, y)) << x << ", " << y;
    }
  }
}

TEST_F(FrameBufferFillTest, FillRowsWritesExactlyItsRows) {
  struct Range {
    int begin, end;
  };
  struct Case {
    int16_t first, last;
    Range written[2];
  };
  // The ranges are half-open, and {0, 0} holds no byte. Rows 2..3 are the second row of each bank:
  // 80 to 160, and 8192 + 80 = 8272 to 8352. A first row after the last one, as in 5..4, must
  // write nothing.
  const Case cases[] = {
      {0, 0, {{0, 80}, {0, 0}}},
      {1, 1, {{8192, 8272}, {0, 0}}},
      {5, 4, {{0, 0}, {0, 0}}},
      {2, 3, {{80, 160}, {8272, 8352}}},
      {198, 199, {{7920, 8000}, {16112, 16192}}},
      {0, 199, {{0, 8000}, {8192, 16192}}},
  };
  constexpr uint8_t kFill = 0x81;
  for (const Case& c : cases) {
    SetUp();
    // The argument is 0x7781; its high byte must not reach the buffer.
    EXPECT_EQ(fill_rows(c.first, c.last, 0x7700 | kFill), 0);
    for (int offset = 0; offset < kFrameBufferSize; ++offset) {
      bool inside = false;
      for (const Range& range : c.written) {
        inside = inside || (offset >= range.begin && offset < range.end);
      }
      const uint8_t untouched = is_gap(offset) ? kGapMarker : kStaleByte;
      ASSERT_EQ(frame_buffer[offset], inside ? kFill : untouched)
          << "rows " << c.first << ".." << c.last << " at offset " << offset;
    }
  }
}

}  // namespace

// Every pixel of a box swaps ink and paper, and no pixel outside it changes, for boxes
// of every width and edge offset anywhere on the screen, over random frames.
TEST(InvertBoxTest, SwapsExactlyThePixelsOfTheBox) {
  screen_init();
  std::mt19937_64 rng(20261226);
  for (int trial = 0; trial < 2000; ++trial) {
    screen_model::fill_frame_randomly(rng);
    const int x = static_cast<int>(rng() % screen_model::kWidth);
    const int y = static_cast<int>(rng() % screen_model::kHeight);
    // The + 1 lets a box touch the right edge or be empty: at x = 639 the width is 0 or 1. A box
    // never runs off the screen here.
    const int width = static_cast<int>(rng() % (screen_model::kWidth - x + 1));
    const int height = static_cast<int>(rng() % (screen_model::kHeight - y + 1));
    // Copied before the call and changed pixel by pixel. It holds the whole buffer, so a changed
    // byte in a gap counts as a difference too.
    screen_model::Frame expected = screen_model::frame_snapshot();
    for (int row = y; row < y + height; ++row) {
      for (int column = x; column < x + width; ++column) {
        screen_model::set_frame_pixel(expected, column, row, !screen_model::frame_pixel(expected, column, row));
      }
    }
    invert_box(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(width),
               static_cast<int16_t>(height));
    ASSERT_EQ(screen_model::first_difference(screen_model::frame_snapshot(), expected), -1)
        << "box " << width << "x" << height << " at (" << x << ", " << y << ")";
  }
}
