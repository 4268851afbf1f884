// Character stepping and the layout metrics of the build.
#pragma once

#include <cstdint>

#include "support/build_variant.h"

struct LayoutMetrics {
  int16_t glyph_scale;
  int16_t single_byte_box_width;
  int16_t two_byte_box_width;
  int16_t single_byte_advance;
  int16_t two_byte_advance;
  int16_t cell_height;
  int16_t line_pitch;
};

// Every size is the font size times the glyph scale: 6 x 12 and 10 x 12 cells on a
// 14-pixel pitch.
inline constexpr LayoutMetrics kLayout = {
    build_variant::kGlyphScale,
    static_cast<int16_t>(6 * build_variant::kGlyphScale),
    static_cast<int16_t>(10 * build_variant::kGlyphScale),
    static_cast<int16_t>(6 * build_variant::kGlyphScale),
    static_cast<int16_t>(10 * build_variant::kGlyphScale),
    static_cast<int16_t>(12 * build_variant::kGlyphScale),
    static_cast<int16_t>(14 * build_variant::kGlyphScale),
};

// p + 2 for a two-byte unit, p + 1 for a one-byte unit, p at the terminating NUL.
const uint8_t* next_char_unit(const uint8_t* p);
