// Character stepping, the layout metrics of the build, and the one set of layout rules
// that the page renderer and the backward page finder both follow. Paging back lands on
// the right text only because both see exactly the same line starts, so neither has a
// copy of these rules of its own.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "font/font_format.h"
#include "screen/screen.h"
#include "support/line_break.h"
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

// At font size lines lie 14 pixels apart: a 12-pixel glyph and a 2-pixel gap.
inline constexpr int16_t kFontLinePitch = 14;
static_assert(kEngGlyphHeight == kKorGlyphHeight, "both kinds of glyph share the line top and height");

// Every size is the font size times the glyph scale: 6 x 12 and 10 x 12 cells on a
// 14-pixel pitch.
inline constexpr LayoutMetrics kLayout = {
    build_variant::kGlyphScale,
    static_cast<int16_t>(kEngGlyphWidth * build_variant::kGlyphScale),
    static_cast<int16_t>(kKorGlyphWidth * build_variant::kGlyphScale),
    static_cast<int16_t>(kEngGlyphWidth * build_variant::kGlyphScale),
    static_cast<int16_t>(kKorGlyphWidth * build_variant::kGlyphScale),
    static_cast<int16_t>(kEngGlyphHeight * build_variant::kGlyphScale),
    static_cast<int16_t>(kFontLinePitch * build_variant::kGlyphScale),
};

// What one character unit does to the layout.
enum class UnitEffect : int16_t {
  kEnd,          // the window's end: the text ends
  kNothing,      // a CR right before an LF: consumed, but takes no room
  kLineBreak,    // CR or LF: the next unit starts a new line
  kCell,         // takes the cell at cell_x on the current line
  kWrappedCell,  // did not fit: starts a new line and takes its first cell, at cell_x
};

// The pen of one layout run: the left edge of every line and of the next cell, and the
// screen's last column, read once for the run.
struct LayoutPen {
  int16_t x0;
  int16_t x;
  int16_t last_column;
};

// One unit laid out: where the next one begins, its size in bytes (0, 1 or 2), what it
// did, and for a cell the left edge of that cell.
struct LayoutStep {
  const uint8_t* next;
  int16_t size;
  UnitEffect effect;
  int16_t cell_x;
};

// Defined here because every unit of every page passes through them.
namespace layout_detail {
inline constexpr uint8_t kHighBytes = 0x80;

inline bool is_high(uint8_t byte) { return byte >= kHighBytes; }

// A unit fits while the last column of its cell is on the screen; the test runs even at
// the left edge and always against the screen's right edge.
inline bool unit_wraps(int16_t x, int16_t advance, int16_t last_column) {
  return x > last_column || x + advance - 1 > last_column;
}
}  // namespace layout_detail

// p + 2 for a two-byte unit, p + 1 for a one-byte unit, p at end (the window's own
// terminating NUL). A NUL byte before end is a one-byte unit like any other, so that a
// NUL inside a document neither ends a page nor stops paging.
inline const uint8_t* next_char_unit(const uint8_t* p, const uint8_t* end) {
  if (p >= end) {
    return p;
  }
  // The byte after a high byte is looked at only then, so the end is never passed.
  if (layout_detail::is_high(p[0]) && p + 1 < end && layout_detail::is_high(p[1])) {
    return p + 2;
  }
  return p + 1;
}

inline LayoutPen layout_pen(int16_t x0) {
  return LayoutPen{x0, x0, static_cast<int16_t>(screen_geometry.width - 1)};
}

// Lays out the unit at p of the text that ends at end: applies the break rule or the
// wrap test and moves the pen. Reads nothing beyond the unit and, for a CR, the byte
// after it; nothing at or past end.
inline LayoutStep layout_step(LayoutPen* pen, const uint8_t* p, const uint8_t* end) {
  const uint8_t* next = next_char_unit(p, end);
  LayoutStep step{next, static_cast<int16_t>(next - p), UnitEffect::kEnd, pen->x};
  if (step.size == 0) {
    return step;
  }
  if (step.size == 1 && (*p == kCarriageReturn || *p == kLineFeed)) {
    if (*p == kCarriageReturn && next < end && *next == kLineFeed) {
      step.effect = UnitEffect::kNothing;
      return step;
    }
    pen->x = pen->x0;
    step.effect = UnitEffect::kLineBreak;
    return step;
  }
  const int16_t advance = step.size == 1 ? kLayout.single_byte_advance : kLayout.two_byte_advance;
  step.effect = UnitEffect::kCell;
  if (layout_detail::unit_wraps(pen->x, advance, pen->last_column)) {
    pen->x = pen->x0;
    step.effect = UnitEffect::kWrappedCell;
  }
  step.cell_x = pen->x;
  pen->x = static_cast<int16_t>(pen->x + advance);
  return step;
}

// One unit of a page that takes a cell: its bytes, its size, the left edge and top of
// its cell, and its line on the page (0-based).
struct PlacedUnit {
  const uint8_t* unit;
  int16_t size;
  int16_t x;
  int16_t y;
  int16_t line;
};

// Units in a row on one line, each its advance right of the one before: those of
// [units, end), the first at x, `width` pixels in all. Stepping through them with
// next_char_unit(p, end) meets the units the layout met.
struct PlacedRun {
  const uint8_t* units;
  const uint8_t* end;
  int16_t x;
  int16_t width;
  int16_t y;
  int16_t line;
  int16_t sizes;  // the unit sizes met: kOneByteUnits, kTwoByteUnits or both
};
inline constexpr int16_t kOneByteUnits = 1;
inline constexpr int16_t kTwoByteUnits = 2;

inline int16_t unit_advance(int16_t size) { return size == 1 ? kLayout.single_byte_advance : kLayout.two_byte_advance; }

// A placer that takes a run whole gets it so; any other gets its units one by one.
template <typename Place>
void place_run(Place& place, const PlacedRun& run) {
  if constexpr (std::is_invocable_v<Place&, const PlacedRun&>) {
    place(run);
  } else {
    int16_t x = run.x;
    for (const uint8_t* p = run.units; p < run.end;) {
      const auto size = static_cast<int16_t>(next_char_unit(p, run.end) - p);
      place(PlacedUnit{p, size, x, run.y, run.line});
      x = static_cast<int16_t>(x + unit_advance(size));
      p += size;
    }
  }
}

// How many two-byte units, at most `most`, follow each other from p on: pairs of high
// bytes wholly before end. Reads eight bytes at a time while they lie before end.
inline int16_t two_byte_run(const uint8_t* p, const uint8_t* end, int16_t most) {
  constexpr uint64_t kHighBits = 0x8080808080808080u;
  constexpr int kChunk = 8;
  int16_t pairs = 0;
  for (; pairs < most && end - p >= kChunk; p += kChunk) {
    uint64_t bytes;
    std::memcpy(&bytes, p, kChunk);
    const uint64_t low = ~bytes & kHighBits;
    if (low != 0) {
      // The first byte below 0x80 ends the run, whichever end of the word it lies at.
      const int high = (std::endian::native == std::endian::little ? std::countr_zero(low) : std::countl_zero(low)) / 8;
      return static_cast<int16_t>(std::min<int>(most, pairs + high / 2));
    }
    pairs = static_cast<int16_t>(pairs + kChunk / 2);
  }
  if (pairs >= most) return most;
  for (; pairs < most && end - p >= 2 && layout_detail::is_high(p[0]) && layout_detail::is_high(p[1]); p += 2) ++pairs;
  return pairs;
}

// The end of the units from p on that take a cell within `room` pixels, none of them a
// line break; adds the pixels they take to *taken and the unit sizes met to *sizes.
// Pairs of high bytes are taken together, eight bytes looked at a time.
inline const uint8_t* line_run_end(const uint8_t* p, const uint8_t* end, int room, int* taken, int16_t* sizes) {
  int used = 0;
  while (p < end) {
    if (layout_detail::is_high(p[0]) && p + 1 < end && layout_detail::is_high(p[1])) {
      const int16_t pairs = two_byte_run(p, end, static_cast<int16_t>((room - used) / kLayout.two_byte_advance));
      if (pairs == 0) break;
      p += 2 * pairs;
      used += pairs * kLayout.two_byte_advance;
      *sizes |= kTwoByteUnits;
      continue;
    }
    if (*p == kLineFeed || *p == kCarriageReturn || used + kLayout.single_byte_advance > room) break;
    ++p;
    used += kLayout.single_byte_advance;
    *sizes |= kOneByteUnits;
  }
  *taken += used;
  return p;
}

// Lays out one page of the text [text, end) from (x0, top) within height pixels and
// calls place(PlacedUnit) for every unit that takes a cell; returns the bytes the page
// covers. Drawing the page and
// writing it as text both go through here, so they always agree.
template <typename Place>
int16_t lay_out_page(int16_t x0, int16_t top, int16_t height, const uint8_t* text, const uint8_t* end,
                     Place&& place) {
  LayoutPen pen = layout_pen(x0);
  const int bottom = top + height - 1;
  int y = top;
  int16_t used = 0;
  for (const uint8_t* p = text;;) {
    const LayoutStep step = layout_step(&pen, p, end);
    used = static_cast<int16_t>(used + step.size);
    switch (step.effect) {
      case UnitEffect::kEnd:
        return used;
      case UnitEffect::kNothing:
        break;
      case UnitEffect::kLineBreak:
        y += kLayout.line_pitch;
        // The break that ends the page is the page's: the next one begins after it.
        if (y > bottom) {
          return used;
        }
        break;
      case UnitEffect::kWrappedCell:
      case UnitEffect::kCell:
        if (step.effect == UnitEffect::kWrappedCell) {
          y += kLayout.line_pitch;
        }
        // A unit with no room left begins the next page.
        if (y > bottom) {
          return static_cast<int16_t>(used - step.size);
        }
        {
          // The units after it that still fit on the line take their cells one after
          // another, the wrap test true for none of them: one run with it.
          int width = pen.x - step.cell_x;
          int16_t sizes = step.size == 1 ? kOneByteUnits : kTwoByteUnits;
          const uint8_t* run_end =
              line_run_end(step.next, end, std::max(0, pen.last_column + 1 - pen.x), &width, &sizes);
          place_run(place, PlacedRun{p, run_end, step.cell_x, static_cast<int16_t>(width), static_cast<int16_t>(y),
                                     static_cast<int16_t>((y - top) / kLayout.line_pitch), sizes});
          pen.x = static_cast<int16_t>(step.cell_x + width);
          used = static_cast<int16_t>(used + (run_end - step.next));
          p = run_end;
        }
        continue;
    }
    p = step.next;
  }
}
