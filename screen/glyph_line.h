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
inline constexpr uint32_t kAllBits = ~0u;

// Every glyph row's word at one place of the line: glyph row 4 g + l in lane l of group g.
struct GatheredWord {
  Lanes groups[kRowGroups];
};

inline Lanes load_lanes(const uint32_t* rows) {
  Lanes lanes;
  std::memcpy(&lanes, rows, sizeof lanes);
  return lanes;
}

// A glyph's rows, or a word's, while a run is gathered: in groups of kGroupLanes rows,
// 4 or 8 (where the processor has 256-bit vectors), and a last group of 4; in memory, row
// after row as in a GatheredWord.
template <int kGroupLanes>
struct HeldRows {
  // A typedef: GCC drops a dependent vector_size from an alias declaration.
  typedef uint32_t Group __attribute__((vector_size(kGroupLanes * sizeof(uint32_t))));
  static_assert(sizeof(Group) == kGroupLanes * sizeof(uint32_t));
  static constexpr int kGroups = (kGlyphCellRows - kLanes) / kGroupLanes;
  static_assert(kGroups * kGroupLanes + kLanes == kGlyphCellRows);
  Group groups[kGroups];
  Lanes last;

  static HeldRows of(const GatheredWord& word) { return of(reinterpret_cast<const uint32_t*>(word.groups)); }
  // Group by group, so that the rows stay in registers.
  static HeldRows of(const uint32_t* rows) {
    HeldRows held;
    for (int g = 0; g < kGroups; ++g) std::memcpy(&held.groups[g], rows + g * kGroupLanes, sizeof(Group));
    held.last = load_lanes(rows + kGroups * kGroupLanes);
    return held;
  }
  void store(GatheredWord* word) const {
    auto* rows = reinterpret_cast<uint32_t*>(word->groups);
    for (int g = 0; g < kGroups; ++g) std::memcpy(rows + g * kGroupLanes, &groups[g], sizeof(Group));
    std::memcpy(rows + kGroups * kGroupLanes, &last, sizeof last);
  }
  void put_right(const HeldRows& rows, int32_t bit) {
    for (int g = 0; g < kGroups; ++g) groups[g] |= rows.groups[g] >> bit;
    last |= rows.last >> bit;
  }
  void take_left(const HeldRows& rows, int32_t bits) {
    for (int g = 0; g < kGroups; ++g) groups[g] = rows.groups[g] << bits;
    last = rows.last << bits;
  }
};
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
  // Each word's bits under cells of the run that draw nothing, whose pixels keep their
  // values: such a cell does not break the run. Clear outside a run.
  uint32_t holes[glyph_line_detail::kRowWords];
};

// The instructions the glyph writer uses beyond those every processor has: none, a
// byte shuffle (SSSE3) that puts a row's bytes in the frame's order at once, or that and
// 256-bit vectors (AVX2) that gather eight glyph rows at a time. The most the processor
// has are chosen at start; all give the same frame.
enum class GlyphInstructions { kBase, kByteShuffle, kWideVectors };
bool glyph_instructions_available(GlyphInstructions instructions);
// The instructions used, and using `instructions` (available) from now on.
GlyphInstructions glyph_instructions();
void glyph_use_instructions(GlyphInstructions instructions);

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
template <int kGroupLanes = glyph_line_detail::kLanes, typename Cells>
[[gnu::always_inline]] inline void glyph_line_put_run(GlyphLine* line, Cells&& cells) {
  using namespace glyph_line_detail;
  using Held = HeldRows<kGroupLanes>;
  Held pending = Held::of(line->pending);
  int32_t bit = line->bit;
  GatheredWord* word = line->done + line->words;
  const auto gather = [&pending, &bit, &word](const DrawnGlyph* glyph, int32_t width) {
    pending.put_right(Held::of(glyph->rows), bit);
    bit += width;
    if (bit >= kWordBits) {
      pending.store(word++);
      bit -= kWordBits;
      // The glyph's bits that did not fit; its width is below a word, so the shift is too.
      pending.take_left(Held::of(glyph->rows), width - bit);
    }
  };
  // A cell that draws nothing, within the run: a hole in its words.
  const auto skip = [line, &pending, &bit, &word](int32_t width) {
    const auto index = static_cast<int32_t>(word - line->done);
    const int32_t end = bit + width;
    if (end < kWordBits) {
      line->holes[index] |= (kAllBits >> bit) & ~(kAllBits >> end);
      bit = end;
      return;
    }
    line->holes[index] |= kAllBits >> bit;
    pending.store(word++);
    pending = Held{};
    bit = end - kWordBits;
    if (bit > 0) line->holes[index + 1] |= ~(kAllBits >> bit);
  };
  // The run's cells are adjacent: only its first glyph may have to begin another run.
  bool joins = cells.first_x() == line->next_x;
  while (cells.more()) {
    const DrawnGlyph* glyph = cells.next();
    if (glyph == nullptr) {
      if (joins) skip(cells.width());
      continue;
    }
    if (!joins) {
      pending.store(&line->pending);
      line->bit = bit;
      line->words = static_cast<int32_t>(word - line->done);
      glyph_line_restart(line, cells.x());
      pending = Held{};
      bit = line->bit;
      word = line->done;
      joins = true;
    }
    gather(glyph, cells.width());
    while (cells.more()) {
      glyph = cells.next();
      if (glyph == nullptr) [[unlikely]] {
        skip(cells.width());
        continue;
      }
      gather(glyph, cells.width());
    }
  }
  pending.store(&line->pending);
  line->bit = bit;
  line->next_x = joins ? cells.x() + cells.width() : kNoRun;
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
