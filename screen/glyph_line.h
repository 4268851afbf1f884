// Glyphs of one text line written straight into the frame: each glyph already in the
// form drawn (its rows at drawn width), a run of adjacent glyphs gathered row by row
// and stored 16 bytes a frame row. The pixels are those that blitting each glyph's
// bitmap gives.
#pragma once

#include <cstdint>
#include <cstring>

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

// The screen's pixel columns that a line's cells must lie within.
inline int32_t glyph_line_columns() { return int32_t{screen_geometry.bytes_per_row} * kPixelsPerFrameByte; }

// Whether a cell of this width at x lies within the columns (glyph_line_columns), as
// the line writer needs its cells to. Defined here: every glyph drawn asks.
inline bool glyph_cell_fits(int16_t x, int16_t width, int32_t columns) {
  return x >= 0 && width >= 1 && width <= kGlyphCellMostWidth && int32_t{x} + width <= columns;
}

namespace glyph_line_detail {
// A run's pixels are gathered with the glyph rows side by side in the lanes of a
// register, so that placing a glyph costs the same three shifts whatever its rows.
using Lanes = uint32_t __attribute__((vector_size(16)));
inline constexpr int kLanes = 4;
inline constexpr int kRowGroups = kGlyphCellRows / kLanes;
static_assert(kRowGroups * kLanes == kGlyphCellRows);
inline constexpr int kWordBits = 32;
inline constexpr int kMostRepeat = 2;
// The words of a screen row: 640 pixels.
inline constexpr int kRowWords = 20;

// Every glyph row's word at one place of the line: glyph row 4 g + l in lane l of group g.
struct GatheredWord {
  Lanes groups[kRowGroups];
};

inline Lanes load_lanes(const uint32_t* rows) {
  Lanes lanes;
  std::memcpy(&lanes, rows, sizeof lanes);
  return lanes;
}
}  // namespace glyph_line_detail

// A text line being written: where its screen rows begin in the frame, and the run of
// adjacent glyphs gathered so far (its words complete, and the one being filled).
struct GlyphLine {
  // A line all of whose rows are on the screen: its first row's offset (the others step
  // from it). Any other: each shown row's offset by glyph row, and their counts.
  bool all_rows_shown;
  int16_t repeat;
  int32_t first_row;
  int32_t offsets[kGlyphCellRows][glyph_line_detail::kMostRepeat];
  int16_t counts[kGlyphCellRows];
  int32_t start;
  int32_t next_x;
  int32_t bit;
  int32_t words;
  glyph_line_detail::GatheredWord pending;
  glyph_line_detail::GatheredWord done[glyph_line_detail::kRowWords];
};

// Begins a line whose cells' tops lie on row y: glyph row i goes to the screen rows
// y + repeat * i to y + repeat * i + repeat - 1, repeat 1 or 2; rows off the screen are
// left out.
void glyph_line_begin(GlyphLine* line, int16_t y, int16_t repeat);
// Writes the run gathered so far into the frame; pixels outside its cells keep their
// values.
void glyph_line_flush(GlyphLine* line);
// Flushes the run and begins another at x.
void glyph_line_restart(GlyphLine* line, int32_t x);

// One cell of a run: what it draws (null for nothing) and its width.
struct RunCell {
  const DrawnGlyph* glyph;
  int32_t width;
};

// Puts the cells that cells.next() gives while cells.more() holds side by side from x,
// each fitting and right of those put before on the line. Defined here, so that the
// run's words stay in registers while its glyphs are looked up.
template <typename Cells>
inline void glyph_line_put_run(GlyphLine* line, int32_t x, Cells&& cells) {
  using namespace glyph_line_detail;
  GatheredWord pending = line->pending;
  int32_t bit = line->bit;
  int32_t next_x = line->next_x;
  GatheredWord* word = line->done + line->words;
  while (cells.more()) {
    const RunCell cell = cells.next();
    if (cell.glyph != nullptr) {
      if (x != next_x) {
        line->pending = pending;
        line->bit = bit;
        line->words = static_cast<int32_t>(word - line->done);
        glyph_line_restart(line, x);
        pending = GatheredWord{};
        bit = line->bit;
        word = line->done;
      }
      next_x = x + cell.width;
      GatheredWord rows;
      for (int g = 0; g < kRowGroups; ++g) {
        rows.groups[g] = load_lanes(cell.glyph->rows + g * kLanes);
        pending.groups[g] |= rows.groups[g] >> bit;
      }
      bit += cell.width;
      if (bit >= kWordBits) {
        *word++ = pending;
        bit -= kWordBits;
        // The glyph's bits that did not fit; its width is below a word, so the shift is too.
        const int32_t taken = cell.width - bit;
        for (int g = 0; g < kRowGroups; ++g) pending.groups[g] = rows.groups[g] << taken;
      }
    }
    x += cell.width;
  }
  line->pending = pending;
  line->bit = bit;
  line->next_x = next_x;
  line->words = static_cast<int32_t>(word - line->done);
}

// One cell as a run of its own.
struct OneCell {
  RunCell cell;
  bool given = false;
  bool more() const { return !given; }
  RunCell next() {
    given = true;
    return cell;
  }
};
