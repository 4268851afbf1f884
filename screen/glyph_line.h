// Glyphs of one text line written straight into the frame: each glyph already in the
// form drawn (its rows at drawn width), a run of adjacent glyphs gathered row by row
// and stored 32 bits at a time. The pixels are those that blitting each glyph's bitmap
// gives.
#pragma once

#include <cstdint>

#include "screen/screen.h"

// Every glyph has this many distinct rows; a doubled glyph draws each twice.
inline constexpr int16_t kGlyphCellRows = 12;
// The widest cell: narrower than the 32-bit word a row is gathered in, so that a cell
// spans at most two of them.
inline constexpr int16_t kGlyphCellMostWidth = 24;

// A glyph's rows as drawn: rows[i] holds row i's pixels from its highest bit down, the
// leftmost pixel the highest; nothing below them is set. Aligned so that four rows are
// loaded at a time.
struct alignas(16) DrawnGlyph {
  uint32_t rows[kGlyphCellRows];
};

// One glyph placed on the line, `width` pixels wide.
struct GlyphCell {
  int16_t x;
  int16_t width;
  const DrawnGlyph* glyph;
};

// The screen's pixel columns that a line's cells must lie within.
inline int32_t glyph_line_columns() { return int32_t{screen_geometry.bytes_per_row} * kPixelsPerFrameByte; }

// Whether a cell of this width at x lies within the columns (glyph_line_columns), as
// write_glyph_line needs its cells to. Defined here: every glyph drawn asks.
inline bool glyph_cell_fits(int16_t x, int16_t width, int32_t columns) {
  return x >= 0 && width >= 1 && width <= kGlyphCellMostWidth && int32_t{x} + width <= columns;
}

// Draws cells (left to right, each fitting) whose tops lie on row y: glyph row i on the
// screen rows y + repeat * i to y + repeat * i + repeat - 1, repeat 1 or 2. Rows off the
// screen are left out; pixels outside the cells keep their values.
void write_glyph_line(int16_t y, int16_t repeat, const GlyphCell* cells, int16_t count);
