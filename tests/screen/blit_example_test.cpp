/*
 * Runs every blitter in kBlitters through hand-worked examples and a few general rules. Each test
 * fills the frame buffer, copies it as the expected frame, edits the bytes that should change,
 * blits, and compares the whole buffer, so a stray write anywhere shows up. screen_init runs
 * before each test. The bitmaps hold one bit per pixel, leftmost in the highest bit, with rows
 * padded to whole bytes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "screen/screen.h"
#include "screen_model.h"

namespace {

using namespace screen_model;

// Byte column `column` of screen rows first_row..last_row becomes `byte`.
struct ColumnRun {
  // Counted in bytes of eight pixels, so 0 to 79 across the 640 pixels; rows are screen rows, and
  // both ends are included.
  int column;
  int first_row;
  int last_row;
  uint8_t byte;
};

struct BlitExample {
  const char* name;
  int16_t x, y, width, height;
  // Must be as long as the width needs: 12 pixels take 2 bytes, and the low four bits of the
  // second are spare.
  std::vector<uint8_t> row;  // every bitmap row holds these bytes
  uint8_t screen_fill;
  std::vector<ColumnRun> changes;  // every other byte keeps screen_fill
};

// Six lit pixels cover the mask 0xFC. Over a fill of 0x55 the last two pixels keep 01, giving
// 0xFD. Twelve pixels at x = 5 cover 5 to 16: three bits of byte 0, all of byte 1 and the top bit
// of byte 2. At x = 630 only ten of twenty pixels fit, two in byte 78 and eight in byte 79.
const BlitExample kExamples[] = {
    {"LitSixByTwelveAtOrigin", 0, 0, 6, 12, {0xFF}, 0x00, {{0, 0, 11, 0xFC}}},
    {"LitSixByTwelveKeepsPixelsSixAndSeven", 0, 0, 6, 12, {0xFF}, 0x55, {{0, 0, 11, 0xFD}}},
    // Spare bits in the source row are set: they must not be drawn.
    {"LitTwelveAtFive", 5, 0, 12, 1, {0xFF, 0xFF}, 0x00, {{0, 0, 0, 0x07}, {1, 0, 0, 0xFF}, {2, 0, 0, 0x80}}},
    {"DarkTwelveAtFive", 5, 0, 12, 1, {0x00, 0x0F}, 0xFF, {{0, 0, 0, 0xF8}, {1, 0, 0, 0x00}, {2, 0, 0, 0x7F}}},
    {"TwentyAt630StopsAtTheRightEdge", 630, 0, 20, 1, {0xFF, 0xFF, 0xFF}, 0x00, {{78, 0, 0, 0x03}, {79, 0, 0, 0xFF}}},
    {"TwentyAt630InTheLastRow", 630, 199, 20, 1, {0xFF, 0xFF, 0xFF}, 0x00, {{78, 199, 199, 0x03}, {79, 199, 199, 0xFF}}},
    {"At640NothingIsDrawn", 640, 0, 20, 4, {0xFF, 0xFF, 0xFF}, 0x00, {}},
    {"Beyond640NothingIsDrawn", 700, 0, 8, 1, {0xFF}, 0x00, {}},
    {"WhollyLeftOfTheScreen", -20, 0, 12, 1, {0xFF, 0xFF}, 0x00, {}},
    {"WhollyAboveTheScreen", 0, -30, 8, 30, {0xFF}, 0x00, {}},
    {"WhollyBelowTheScreen", 0, 200, 8, 1, {0xFF}, 0x00, {}},
    // Bitmap pixels 8..11 (1001) on screen pixels 0..3; pixels 4..7 keep theirs.
    {"MinusEight", -8, 0, 12, 1, {0x5A, 0x90}, 0x0F, {{0, 0, 0, 0x9F}}},
    // Bitmap pixels 3..11 (1 1010 1001) on screen pixels 0..8.
    {"MinusThree", -3, 0, 12, 1, {0x5A, 0x90}, 0x00, {{0, 0, 0, 0xD4}, {1, 0, 0, 0x80}}},
    // Each row lands in its own bank; the spare bits of the rows stay undrawn.
    {"OneByTwoFillsBothBanks", 0, 0, 1, 2, {0xBF}, 0x00, {{0, 0, 1, 0x80}}},
    {"DarkTwoInAnOddRow", 3, 7, 2, 1, {0x00}, 0xFF, {{0, 7, 7, 0xE7}}},
};

// GoogleTest finds this through the argument's type and prints the name instead of the object's
// raw bytes.
void PrintTo(const BlitExample& example, std::ostream* out) { *out << example.name; }

class BlitExampleTest
    : public ::testing::TestWithParam<std::tuple<NamedBlitter, BlitExample>> {
 protected:
  void SetUp() override { screen_init(); }
};

TEST_P(BlitExampleTest, ChangesExactlyTheExpectedBytes) {
  const auto& [blitter, example] = GetParam();
  std::vector<uint8_t> bitmap;
  for (int row = 0; row < example.height; ++row) {
    bitmap.insert(bitmap.end(), example.row.begin(), example.row.end());
  }
  std::memset(frame_buffer, example.screen_fill, kFrameBufferSize);
  Frame expected = frame_snapshot();
  for (const ColumnRun& run : example.changes) {
    for (int row = run.first_row; row <= run.last_row; ++row) {
      // frame_offset takes a pixel position, hence the factor of 8, and finds the row's place in
      // its bank.
      expected[frame_offset(run.column * 8, row)] = run.byte;
    }
  }
  // Zero is expected even when clipping leaves nothing to draw.
  EXPECT_EQ(blitter.blit(example.x, example.y, example.width, example.height, bitmap.data()), 0);
  const int difference = first_difference(frame_snapshot(), expected);
  EXPECT_EQ(difference, -1) << "byte " << difference << " is "
                            << int{frame_buffer[difference < 0 ? 0 : difference]};
}

// Joins both names into the test's name, so they may hold only letters, digits and underscores,
// and each pair must be unique.
std::string example_name(const ::testing::TestParamInfo<BlitExampleTest::ParamType>& info) {
  return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(BothBlitters, BlitExampleTest,
                         ::testing::Combine(::testing::ValuesIn(kBlitters), ::testing::ValuesIn(kExamples)),
                         example_name);

class BlitterTest : public ::testing::TestWithParam<NamedBlitter> {
 protected:
  void SetUp() override { screen_init(); }
};

// Bitmap row r holds the byte r + 1, so a drawn row tells which bitmap row it came from.
std::vector<uint8_t> numbered_rows(int height) {
  std::vector<uint8_t> rows(static_cast<std::size_t>(height));
  for (int row = 0; row < height; ++row) {
    // Adding 1 keeps row 0 apart from an empty byte. The 24 rows used below give 1 to 24, none of
    // them equal to the 0xEE background.
    rows[static_cast<std::size_t>(row)] = static_cast<uint8_t>(row + 1);
  }
  return rows;
}

TEST_P(BlitterTest, ClipsRowsAtTheTopAndBottom) {
  struct Case {
    int16_t y;
    int first_screen_row, first_bitmap_row, rows_drawn;
  };
  // For y = -10 the first ten of 24 bitmap rows are cut off, so bitmap row 10 lands on screen row
  // 0 and 14 rows are drawn. For y = 190 only the rows up to 199 fit, which makes ten.
  const Case cases[] = {{-10, 0, 10, 14}, {190, 190, 0, 10}, {-23, 0, 23, 1}, {199, 199, 0, 1}};
  const std::vector<uint8_t> bitmap = numbered_rows(24);
  for (const Case& c : cases) {
    std::memset(frame_buffer, 0xEE, kFrameBufferSize);
    Frame expected = frame_snapshot();
    for (int i = 0; i < c.rows_drawn; ++i) {
      // x = 16 falls on a byte boundary and the bitmap is 8 wide, so each source byte arrives
      // unshifted in one screen byte.
      expected[frame_offset(16, c.first_screen_row + i)] = static_cast<uint8_t>(c.first_bitmap_row + i + 1);
    }
    EXPECT_EQ(GetParam().blit(16, c.y, 8, 24, bitmap.data()), 0);
    EXPECT_EQ(first_difference(frame_snapshot(), expected), -1) << "y = " << c.y;
  }
}

TEST_P(BlitterTest, NullBitmapDrawsNothing) {
  std::memset(frame_buffer, 0x5A, kFrameBufferSize);
  const Frame before = frame_snapshot();
  // The result -1 sets a missing bitmap apart from a blit that is merely clipped away, which
  // returns 0.
  EXPECT_EQ(GetParam().blit(10, 10, 20, 24, nullptr), -1);
  EXPECT_EQ(first_difference(frame_snapshot(), before), -1);
}

// Holds because a blit sets each pixel to the bitmap's value whatever was there before; combining
// by exclusive or would undo the first drawing.
TEST_P(BlitterTest, BlittingTwiceEqualsBlittingOnce) {
  std::mt19937_64 rng(7);
  std::vector<uint8_t> glyph(3 * 24);
  for (uint8_t& byte : glyph) {
    byte = static_cast<uint8_t>(rng());
  }
  // Covers clipping at the left edge, an aligned position, a shift of five bits, and the right
  // edge, where 627 + 20 passes 640 by seven pixels.
  for (const int16_t x : {-5, 0, 13, 627}) {
    fill_frame_randomly(rng);
    GetParam().blit(x, 3, 20, 24, glyph.data());
    const Frame once = frame_snapshot();
    GetParam().blit(x, 3, 20, 24, glyph.data());
    EXPECT_EQ(first_difference(frame_snapshot(), once), -1) << "x = " << x;
  }
}

INSTANTIATE_TEST_SUITE_P(BothBlitters, BlitterTest, ::testing::ValuesIn(kBlitters),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
