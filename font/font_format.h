// The layout of eng6x12.fnt, kor10x12.fnt and ksx1001.fnt: raw glyph arrays with no
// header. The loaders, the lookups and the generator in tools/ all follow these facts.
#pragma once

#include <cstdint>

inline constexpr int16_t kEngGlyphWidth = 6;
inline constexpr int16_t kEngGlyphHeight = 12;
inline constexpr int16_t kEngRowBytes = 1;
inline constexpr int16_t kEngGlyphBytes = kEngGlyphHeight * kEngRowBytes;
inline constexpr int16_t kEngGlyphCount = 256;
inline constexpr int32_t kEngFontSize = kEngGlyphCount * kEngGlyphBytes;

inline constexpr int16_t kKorGlyphWidth = 10;
inline constexpr int16_t kKorGlyphHeight = 12;
inline constexpr int16_t kKorGlyphCount = 2350;

// KS C 5601 Hangul syllables: lead 0xB0..0xC8, trail 0xA1..0xFE, in code order.
inline constexpr uint8_t kHangulFirstLead = 0xB0;
inline constexpr uint8_t kKsFirstTrail = 0xA1;
inline constexpr int16_t kKsTrailsPerLead = 94;

// The Hangul syllable index of a two-byte code, carried on over the lead rows before
// and after the Hangul area (so Hanja rows give indices from 2,444 up). Only the low 8
// bits of each byte count; nothing overflows 16 bits.
constexpr int16_t ks_syllable_index(int16_t lead, int16_t trail) {
  return static_cast<int16_t>(((lead & 0xFF) - kHangulFirstLead) * kKsTrailsPerLead +
                              ((trail & 0xFF) - kKsFirstTrail));
}

// Stored row size of a glyph this wide: the loader derives kor_row_bytes the same way.
constexpr int16_t glyph_row_bytes(int16_t width) {
  int16_t bytes = 1;
  if (8 * bytes < width) {
    bytes += 1;
  }
  return bytes;
}

inline constexpr int16_t kKorRowBytes = glyph_row_bytes(kKorGlyphWidth);
inline constexpr int16_t kKorGlyphBytes = kKorGlyphHeight * kKorRowBytes;
inline constexpr int32_t kKorFontSize = int32_t{kKorGlyphCount} * kKorGlyphBytes;

// ksx1001.fnt: every cell of KS X 1001 in code order, lead and trail 0xA1..0xFE, in
// the 10x12 form of kor10x12.fnt; the cells the code leaves empty are blank.
inline constexpr uint8_t kKsFirstLead = 0xA1;
inline constexpr int16_t kKsxGlyphCount = kKsTrailsPerLead * kKsTrailsPerLead;
inline constexpr int32_t kKsxFontSize = int32_t{kKsxGlyphCount} * kKorGlyphBytes;

// The cell of a code in ksx1001.fnt, or -1 when a byte lies outside 0xA1..0xFE.
constexpr int16_t ksx_cell_index(int16_t lead, int16_t trail) {
  const int row = (lead & 0xFF) - kKsFirstLead;
  const int column = (trail & 0xFF) - kKsFirstTrail;
  if (row < 0 || row >= kKsTrailsPerLead || column < 0 || column >= kKsTrailsPerLead) {
    return -1;
  }
  return static_cast<int16_t>(row * kKsTrailsPerLead + column);
}

// The code (lead << 8 | trail) at index counted on from first_lead's first cell: the
// inverse of ks_syllable_index from kHangulFirstLead and of ksx_cell_index from
// kKsFirstLead.
constexpr uint16_t ks_code_at(uint8_t first_lead, int index) {
  return static_cast<uint16_t>((first_lead + index / kKsTrailsPerLead) << 8 |
                               (kKsFirstTrail + index % kKsTrailsPerLead));
}

static_assert(kEngFontSize == 3072);
static_assert(kKorFontSize == 56400);
static_assert(kKsxFontSize == 212064);
