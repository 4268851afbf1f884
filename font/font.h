// The two font files and glyph lookup.
#pragma once

#include <cstdint>

#include "font/font_format.h"
#include "support/build_variant.h"

inline constexpr const char* kEngFontFileName = "eng6x12.fnt";
inline constexpr const char* kKorFontFileName = "kor10x12.fnt";

extern uint8_t* eng_font;
extern uint8_t* kor_font;
extern uint16_t kor_row_bytes;

#if !HANREAD_NATIVE_SIZE
// Scratch bitmaps for one glyph scaled 2x (double-size build only).
extern uint8_t* eng_scaled_glyph;
extern uint8_t* kor_scaled_glyph;
#endif

int16_t load_eng_font(const char* path);
int16_t load_kor_font(const char* path);
int16_t free_kor_font();
int16_t free_eng_font();

const uint8_t* eng_glyph(int16_t code);
// Null when the pair is not one of the 2,350 Hangul syllables.
const uint8_t* kor_glyph(int16_t lead, int16_t trail);
