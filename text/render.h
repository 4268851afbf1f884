// The page renderer.
#pragma once

#include <cstdint>

// Draws one page of the text [text, end) from (x0, top) within height pixels; returns
// the bytes it covers.
int16_t render_page(int16_t x0, int16_t top, int16_t height, const uint8_t* text, const uint8_t* end);

// The same page drawn the plain way, each glyph looked up, scaled and blitted on its
// own: the frame that render_page must give, byte for byte, and the cost it is
// measured against.
int16_t render_page_glyph_by_glyph(int16_t x0, int16_t top, int16_t height, const uint8_t* text, const uint8_t* end);

// Draws the page as render_page does, when anyone sees the frame (display_frame_seen),
// and, for a display back-end that reads page text, hands it the text as well, laid
// out the same way (lay_out_page_text); returns the bytes it covers.
int16_t render_page_and_text(int16_t x0, int16_t top, int16_t height, const uint8_t* text, const uint8_t* end);
