// The font files and glyph lookup.
#pragma once

#include <cstdint>
#include <cstring>

#include "font/font_format.h"
#include "screen/glyph_line.h"
#include "support/build_variant.h"

inline constexpr const char* kEngFontFileName = "eng6x12.fnt";
inline constexpr const char* kKorFontFileName = "kor10x12.fnt";
// Every KS X 1001 glyph, read only when a glyph setting draws from it.
inline constexpr const char* kKsxFontFileName = "ksx1001.fnt";

extern uint8_t* eng_font;
extern uint8_t* kor_font;
extern uint16_t kor_row_bytes;
extern uint8_t* ksx_font;

#if !HANREAD_NATIVE_SIZE
// Scratch bitmaps for one glyph scaled 2x (double-size build only).
extern uint8_t* eng_scaled_glyph;
extern uint8_t* kor_scaled_glyph;
#endif

int16_t load_eng_font(const char* path);
int16_t load_kor_font(const char* path);
int16_t free_kor_font();
int16_t free_eng_font();
// Reads ksx1001.fnt when HANREAD_SYMBOLS=drawn or HANREAD_HANJA=glyph asks for it. A
// file that is missing, unreadable or not exactly the font's size gives one warning
// naming it and puts both settings back to their defaults, so that every display then
// shows what it shows by default; the program runs on.
int16_t load_ksx_font(const char* path);
int16_t free_ksx_font();

// The font files beside the program, in the order they are loaded.
struct FontFile {
  const char* name;
  int16_t (*load)(const char* path);
  int16_t (*release)();
};
inline constexpr FontFile kFontFiles[] = {
    {kEngFontFileName, load_eng_font, free_eng_font},
    {kKorFontFileName, load_kor_font, free_kor_font},
    {kKsxFontFileName, load_ksx_font, free_ksx_font},
};

const uint8_t* eng_glyph(int16_t code);
// Null when the pair is not one of the 2,350 Hangul syllables, except that the wide
// placeholder (support/wide_placeholder.h) gets a small hollow box while it is shown.
const uint8_t* kor_glyph(int16_t lead, int16_t trail);
// What a two-byte unit shows: a syllable itself; a Hanja the syllable of its reading,
// or itself with HANREAD_HANJA=glyph; the wide placeholder its box while it is shown;
// any other code nothing, or its KS X 1001 cell with HANREAD_SYMBOLS=drawn. The code
// given is the one shown: for a Hanja its reading's or its own, and for a syllable or
// a Hanja the code found by its combined index (a stray trail byte lands on the
// neighbouring row). The frame's glyphs and the page's text both follow it.
enum class TwoByteShape { kSyllable, kKsxCell, kPlaceholder, kNothing };
struct TwoByteShown {
  TwoByteShape shape;
  uint8_t lead;
  uint8_t trail;
};
TwoByteShown two_byte_shown(int16_t lead, int16_t trail);

// The glyph of what a two-byte unit shows (two_byte_shown), all 10x12; null for nothing
// and for the ideographic space. The settings that draw from ksx1001.fnt hold only once
// load_ksx_font has read it.
const uint8_t* two_byte_glyph(int16_t lead, int16_t trail);

// What a unit draws, in the form the line writer (screen/glyph_line.h) takes: the 12
// rows of its glyph (eng_glyph or two_byte_glyph) at the width drawn, doubled in the
// double-size program, each from its highest bit down; null when it draws nothing.
// Made the first time a code is drawn and kept until a font or a glyph setting changes.
namespace drawn_detail {
// A unit's code: its byte, or its two bytes read as one 16-bit number, so that a code
// costs one load. Both bytes of a two-byte unit are 0x80 or above, so no two-byte code
// is a byte's; there are this many codes that can be drawn.
inline constexpr int kCodes = 1 << 16;
inline constexpr int kDrawableCodes = 256 + 128 * 128;
// Each code's place: the byte offset of its form from the start of the table (every form
// lies past the places), so that a code drawn before costs one load and one add; or one
// of these.
inline constexpr int32_t kNotMade = 0;
inline constexpr int32_t kDrawsNothing = -1;
struct DrawnForms {
  int32_t places[kCodes];
  // The forms made, in the order they were, and every code given a place since the
  // forms were last forgotten, so that forgetting costs what was made.
  DrawnGlyph forms[kDrawableCodes];
  uint16_t placed[kDrawableCodes];
  int32_t made;
  int32_t placed_count;
};
extern DrawnForms drawn;
inline uint16_t drawn_code(const uint8_t* unit, int16_t size) {
  if (size == 1) return unit[0];
  uint16_t both;
  std::memcpy(&both, unit, sizeof both);
  return both;
}
const DrawnGlyph* make_unit_glyph(const uint8_t* unit, int16_t size);
}  // namespace drawn_detail

// Defined here: every unit drawn asks.
inline const DrawnGlyph* drawn_unit_glyph(const uint8_t* unit, int16_t size) {
  using namespace drawn_detail;
  const int32_t place = drawn.places[drawn_code(unit, size)];
  if (place > kNotMade) [[likely]] {
    return reinterpret_cast<const DrawnGlyph*>(reinterpret_cast<const char*>(&drawn) + place);
  }
  return place == kDrawsNothing ? nullptr : make_unit_glyph(unit, size);
}
// Forgets the drawn forms when a font, a glyph setting or the placeholder's showing has
// changed since they were made; the page renderer asks before every page.
void refresh_drawn_glyphs();
// The fonts' bytes changed where they lie (a font was loaded): forget every drawn form.
void forget_drawn_glyphs();
