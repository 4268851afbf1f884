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
// No run gathered, and no glyph that would join one.
inline constexpr int32_t kNoRun = -1;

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
  // The run's first pixel, and where a glyph joining it would begin (kNoRun: none).
  int32_t start;
  int32_t next_x;
  int32_t bit;
  int32_t words;
  glyph_line_detail::GatheredWord pending;
  glyph_line_detail::GatheredWord done[glyph_line_detail::kRowWords];
};

// How the words gathered are put into the frame's byte order: by shifts, which every
// processor has, or by one byte shuffle a row where the processor has one (chosen then).
// Both give the same frame.
enum class GlyphByteOrder { kShifts, kByteShuffle };
bool glyph_byte_order_available(GlyphByteOrder order);
// The order written in, and writing in `order` (available) from now on.
GlyphByteOrder glyph_line_byte_order();
void glyph_line_use_byte_order(GlyphByteOrder order);

// Begins a line whose cells' tops lie on row y: glyph row i goes to the screen rows
// y + repeat * i to y + repeat * i + repeat - 1, repeat 1 or 2; rows off the screen are
// left out.
void glyph_line_begin(GlyphLine* line, int16_t y, int16_t repeat);
// Writes the run gathered so far into the frame; pixels outside its cells keep their
// values.
void glyph_line_flush(GlyphLine* line);
// Flushes the run and begins another at x.
void glyph_line_restart(GlyphLine* line, int32_t x);

// Puts the cells of a run side by side, each fitting and right of those put before on
// the line. `cells` gives them left to right: more() whether one is left, next() the
// glyph of the next one (null for nothing), and after it x() and width() that cell's
// left edge and width. Defined here, so that the run's words stay in registers while its
// glyphs are looked up.
template <typename Cells>
inline void glyph_line_put_run(GlyphLine* line, Cells&& cells) {
  using namespace glyph_line_detail;
  GatheredWord pending = line->pending;
  int32_t bit = line->bit;
  GatheredWord* word = line->done + line->words;
  const auto gather = [&pending, &bit, &word](const DrawnGlyph* glyph, int32_t width) {
    for (int g = 0; g < kRowGroups; ++g) pending.groups[g] |= load_lanes(glyph->rows + g * kLanes) >> bit;
    bit += width;
    if (bit >= kWordBits) {
      *word++ = pending;
      bit -= kWordBits;
      // The glyph's bits that did not fit; its width is below a word, so the shift is too.
      const int32_t taken = width - bit;
      for (int g = 0; g < kRowGroups; ++g) pending.groups[g] = load_lanes(glyph->rows + g * kLanes) << taken;
    }
  };
  // The run's cells are adjacent: only its first glyph and one after a cell that draws
  // nothing may have to begin another run.
  bool joins = cells.first_x() == line->next_x;
  const DrawnGlyph* glyph = nullptr;
  while (cells.more()) {
    glyph = cells.next();
    if (glyph == nullptr) {
      joins = false;
      continue;
    }
    if (!joins) {
      line->pending = pending;
      line->bit = bit;
      line->words = static_cast<int32_t>(word - line->done);
      glyph_line_restart(line, cells.x());
      pending = GatheredWord{};
      bit = line->bit;
      word = line->done;
    }
    gather(glyph, cells.width());
    // The glyphs after it join it until one draws nothing.
    while (cells.more()) {
      glyph = cells.next();
      if (glyph == nullptr) [[unlikely]] break;
      gather(glyph, cells.width());
    }
    joins = false;
  }
  line->pending = pending;
  line->bit = bit;
  line->next_x = glyph != nullptr ? cells.x() + cells.width() : kNoRun;
  line->words = static_cast<int32_t>(word - line->done);
}

// One cell as a run of its own.
struct OneCell {
  const DrawnGlyph* glyph;
  int32_t left;
  int32_t cell_width;
  bool given = false;
  int32_t first_x() const { return left; }
  bool more() const { return !given; }
  const DrawnGlyph* next() {
    given = true;
    return glyph;
  }
  int32_t x() const { return left; }
  int32_t width() const { return cell_width; }
};
