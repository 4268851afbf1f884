// Glyph addresses inside the font buffers, including the pairs whose bytes lie outside
// the Hangul area but whose combined index does not.
#include <gtest/gtest.h>

#include <cstdint>

#include "font/font.h"
#include "support/wide_placeholder.h"

namespace {

class GlyphLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    eng_font = eng_buffer;
    kor_font = kor_buffer;
    kor_row_bytes = 2;
  }
  void TearDown() override {
    eng_font = nullptr;
    kor_font = nullptr;
  }
  uint8_t eng_buffer[kEngFontSize] = {};
  uint8_t kor_buffer[kKorFontSize] = {};
};

struct EngCase {
  int16_t code;
  int32_t offset;
};

TEST_F(GlyphLookup, SingleByteGlyphIsTwelveBytesPerCode) {
  const EngCase cases[] = {
      {0x00, 0}, {0x41, 780}, {0x80, 1536}, {0xFF, 3060},
      // Only the low byte counts: a sign-extended 0xFF and 0x141 are 0xFF and 0x41.
      {-1, 3060}, {0x141, 780},
  };
  for (const EngCase& c : cases) {
    EXPECT_EQ(eng_glyph(c.code), eng_font + c.offset) << "code " << c.code;
  }
}

struct KorCase {
  int16_t lead;
  int16_t trail;
  int32_t glyph;  // -1: no glyph
};

TEST_F(GlyphLookup, KoreanGlyphFollowsTheCombinedIndex) {
  const KorCase cases[] = {
      {0xB0, 0xA1, 0},     {0xB0, 0xFE, 93},   {0xC8, 0xFE, 2349},
      {0xC8, 0xFF, -1},    {0xC9, 0xA1, -1},   {0xAF, 0xFE, -1},
      // Trail bytes out of range spill into the neighbouring lead row.
      {0xB0, 0xFF, 94},    {0xB1, 0xA0, 93},   {0xAF, 0xFF, 0},
      {0, 0, -1},
      // Only the low 8 bits of each argument count.
      {-0x50, -0x5F, 0},   {0x1B0, 0x1A1, 0},
  };
  for (const KorCase& c : cases) {
    const uint8_t* expected = c.glyph < 0 ? nullptr : kor_font + 24 * c.glyph;
    EXPECT_EQ(kor_glyph(c.lead, c.trail), expected)
        << std::hex << "lead " << c.lead << " trail " << c.trail;
  }
}

TEST_F(GlyphLookup, EverySyllableHasItsOwnGlyphInCodeOrder) {
  int32_t glyph = 0;
  for (int16_t lead = 0xB0; lead <= 0xC8; ++lead) {
    for (int16_t trail = 0xA1; trail <= 0xFE; ++trail) {
      ASSERT_EQ(kor_glyph(lead, trail), kor_font + 24 * glyph) << std::hex << lead << trail;
      ++glyph;
    }
  }
}

TEST_F(GlyphLookup, HanjaAndSymbolCodesHaveNoGlyph) {
  const struct {
    int16_t first_lead;
    int16_t last_lead;
  } areas[] = {{0xA1, 0xAF}, {0xCA, 0xFD}};
  for (const auto& area : areas) {
    for (int16_t lead = area.first_lead; lead <= area.last_lead; ++lead) {
      for (int16_t trail = 0xA1; trail <= 0xFE; ++trail) {
        ASSERT_EQ(kor_glyph(lead, trail), nullptr) << std::hex << lead << trail;
      }
    }
  }
}

// Only while a transcoded document is open does the placeholder code draw: a box, lit
// on its edges and nowhere inside, that no font file can change.
TEST_F(GlyphLookup, ThePlaceholderIsAHollowBoxWhileItIsShown) {
  EXPECT_EQ(kor_glyph(kWidePlaceholderLead, kWidePlaceholderTrail), nullptr);
  wide_placeholder_set_shown(true);
  const uint8_t* box = kor_glyph(kWidePlaceholderLead, kWidePlaceholderTrail);
  EXPECT_EQ(kor_glyph(kWidePlaceholderLead, kWidePlaceholderTrail + 1), nullptr);
  wide_placeholder_set_shown(false);
  ASSERT_NE(box, nullptr);
  EXPECT_FALSE(box >= kor_font && box < kor_font + kKorFontSize);
  auto lit = [box](int column, int row) {
    return ((box[2 * row + column / 8] >> (7 - column % 8)) & 1) != 0;
  };
  int edge_pixels = 0;
  for (int row = 0; row < kKorGlyphHeight; ++row) {
    for (int column = 0; column < kKorGlyphWidth; ++column) {
      const bool inside = row >= 3 && row <= 8 && column >= 2 && column <= 7;
      const bool on_edge = !inside && row >= 2 && row <= 9 && column >= 1 && column <= 8;
      EXPECT_EQ(lit(column, row), on_edge) << "row " << row << " column " << column;
      edge_pixels += on_edge;
    }
  }
  EXPECT_EQ(edge_pixels, 28);
}

}  // namespace
