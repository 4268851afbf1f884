/*
 * Checks the routine that doubles a one-bit bitmap in both directions. A call with a null pointer
 * only returns the byte count of the result, and a call with both pointers writes the result and
 * returns 0. Hand-worked rows pin down the bit order and the padding, and random bitmaps are then
 * compared pixel by pixel through bitmap_pixel(), with the size query deciding how large a buffer
 * to allocate.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "screen/blit.h"
#include "screen_model.h"

namespace {

using screen_model::bitmap_pixel;
using screen_model::stride_of;

TEST(ScaleGlyphSizeTest, QueriesGiveTheDoubledSize) {
  struct Case {
    int16_t width, height, size;
  };
  // Size is 2 * height rows of the doubled width rounded up to whole bytes: 10x12 becomes 20
  // pixels, 3 bytes, times 24 rows = 72.
  const Case cases[] = {{6, 12, 48}, {10, 12, 72}, {1, 1, 2}, {8, 2, 8}, {4, 1, 2}, {5, 3, 12}};
  const uint8_t source[1] = {0xFF};
  for (const Case& c : cases) {
    uint8_t destination[4] = {1, 2, 3, 4};
    EXPECT_EQ(scale_glyph_2x(c.width, c.height, nullptr, nullptr), c.size) << c.width << "x" << c.height;
    // One null pointer is enough to make it a query, and a query writes nothing.
    EXPECT_EQ(scale_glyph_2x(c.width, c.height, source, nullptr), c.size);
    EXPECT_EQ(scale_glyph_2x(c.width, c.height, nullptr, destination), c.size);
    EXPECT_EQ(destination[0], 1);
    EXPECT_EQ(destination[3], 4);
  }
}

TEST(ScaleGlyphTest, DoublesExampleRows) {
  struct Case {
    int16_t width;
    std::vector<uint8_t> source_row;
    std::vector<uint8_t> destination_row;
  };
  // 0xA0 is 101000 in six pixels, which doubles to 110011000000: 0xCC, 0x00. In the ten-pixel row,
  // pixels 0 and 9 become 0, 1, 18 and 19, hence 0xC0, 0x00, 0x30.
  const Case cases[] = {
      {6, {0xA0}, {0xCC, 0x00}},
      {10, {0x80, 0x40}, {0xC0, 0x00, 0x30}},
      // The spare bits of the source are set; the doubled row's spare bits stay clear.
      {6, {0xFF}, {0xFF, 0xF0}},
  };
  for (const Case& c : cases) {
    // Starts as 0x55 and not zero, so that a byte left unwritten or a spare bit left uncleared is
    // noticed.
    std::vector<uint8_t> destination(2 * c.destination_row.size(), 0x55);
    EXPECT_EQ(scale_glyph_2x(c.width, 1, c.source_row.data(), destination.data()), 0);
    std::vector<uint8_t> expected = c.destination_row;
    // One source row comes out as two equal rows.
    expected.insert(expected.end(), c.destination_row.begin(), c.destination_row.end());
    EXPECT_EQ(destination, expected) << "width " << c.width;
  }
}

// Destination pixel (X, Y) is source pixel (X / 2, Y / 2), spare bits are clear and
// nothing beyond the queried size is written.
TEST(ScaleGlyphTest, MatchesThePixelRuleForRandomBitmaps) {
  std::mt19937_64 rng(1234);
  constexpr uint8_t kGuard = 0xA7;
  constexpr int kGuardBytes = 4;
  for (int i = 0; i < 2000; ++i) {
    const int width = std::uniform_int_distribution<int>(1, 16)(rng);
    const int height = std::uniform_int_distribution<int>(1, 16)(rng);
    std::vector<uint8_t> source(static_cast<std::size_t>(stride_of(width) * height));
    for (uint8_t& byte : source) {
      byte = static_cast<uint8_t>(rng());
    }
    const int16_t size = scale_glyph_2x(static_cast<int16_t>(width), static_cast<int16_t>(height), nullptr, nullptr);
    ASSERT_EQ(size, 2 * height * stride_of(2 * width));
    std::vector<uint8_t> destination(static_cast<std::size_t>(size + kGuardBytes), kGuard);
    ASSERT_EQ(scale_glyph_2x(static_cast<int16_t>(width), static_cast<int16_t>(height), source.data(),
                             destination.data()),
              0);
    const int destination_stride = stride_of(2 * width);
    for (int y = 0; y < 2 * height; ++y) {
      // Runs over the spare bits too: width 5 doubles to 10 pixels in 2 bytes, and pixels 10 to 15
      // must be clear.
      for (int x = 0; x < 8 * destination_stride; ++x) {
        // The width test comes first, so source pixels past the row's end, which hold random bits,
        // are not consulted.
        const bool expected = x < 2 * width && bitmap_pixel(source.data(), width, x / 2, y / 2);
        ASSERT_EQ(bitmap_pixel(destination.data(), 2 * width, x, y), expected)
            << width << "x" << height << " pixel (" << x << ", " << y << ")";
      }
    }
    for (int guard = 0; guard < kGuardBytes; ++guard) {
      ASSERT_EQ(destination[static_cast<std::size_t>(size + guard)], kGuard) << width << "x" << height;
    }
  }
}

}  // namespace
