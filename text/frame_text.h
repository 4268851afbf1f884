// The page view's page as text, for back-ends that write characters instead of pixels.
#pragma once

#include <cstdint>

#include "platform/page_text.h"

// What one character unit shows as text, following the frame: Hangul as itself, a
// Hanja as the syllable of its reading (or itself when Hanja glyphs are asked for), a
// symbol as a blank gap (or itself when symbols are drawn), a one-byte unit as the
// single-byte font's glyph. Two cells for a two-byte unit, one for a one-byte unit.
PageTextUnit page_text_unit(const uint8_t* unit, int16_t size);

// Lays the page of [text, end) from (x0, top) within height pixels out as render_page
// does and fills page with the text of its lines.
void lay_out_page_text(int16_t x0, int16_t top, int16_t height, const uint8_t* text, const uint8_t* end,
                       PageTextRows* page);
