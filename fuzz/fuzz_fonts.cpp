// The screen and the pattern fonts: compiled once per build, as the fonts' scratch
// bitmaps exist in the double-size build only.
#include "font/font.h"
#include "fuzz/fuzz_support.h"
#include "screen/blit.h"
#include "screen/screen.h"

namespace {

// Glyph bytes from a small mixing function: lit and dark runs of every length, and the
// bits outside a glyph's width set, so that a blitter drawing them shows it.
uint8_t pattern_byte(uint32_t index) {
  uint32_t x = index * 2654435761u;
  x ^= x >> 13;
  return static_cast<uint8_t>(x * 0x9E37u >> 8);
}

void fill_pattern(uint8_t* bytes, std::size_t size, uint32_t salt) {
  for (std::size_t i = 0; i < size; ++i) bytes[i] = pattern_byte(static_cast<uint32_t>(i) + salt);
}

}  // namespace

void fuzz_use_screen_and_fonts() {
  static bool ready = false;
  if (ready) return;
  screen_init();
  eng_font = new uint8_t[kEngFontSize];
  fill_pattern(eng_font, kEngFontSize, 0);
  kor_font = new uint8_t[kKorFontSize];
  fill_pattern(kor_font, kKorFontSize, 7919);
  kor_row_bytes = static_cast<uint16_t>(kKorRowBytes);
  ksx_font = new uint8_t[kKsxFontSize];
  fill_pattern(ksx_font, kKsxFontSize, 104729);
#if !HANREAD_NATIVE_SIZE
  eng_scaled_glyph = new uint8_t[scale_glyph_2x(kEngGlyphWidth, kEngGlyphHeight, nullptr, nullptr)];
  kor_scaled_glyph = new uint8_t[scale_glyph_2x(kKorGlyphWidth, kKorGlyphHeight, nullptr, nullptr)];
#endif
  ready = true;
}

