#include "text/layout.h"

#include "screen/screen.h"

namespace {

constexpr uint8_t kHighBytes = 0x80;

bool is_high(uint8_t byte) { return byte >= kHighBytes; }

// A unit fits while the last column of its cell is on the screen; the test runs even at
// the left edge and always against the screen's right edge.
bool unit_wraps(int16_t x, int16_t advance) {
  const int last_column = screen_geometry.width - 1;
  return x > last_column || x + advance - 1 > last_column;
}

}  // namespace

const uint8_t* next_char_unit(const uint8_t* p, const uint8_t* end) {
  if (p >= end) {
    return p;
  }
  // The byte after a high byte is looked at only then, so the end is never passed.
  if (is_high(p[0]) && p + 1 < end && is_high(p[1])) {
    return p + 2;
  }
  return p + 1;
}

LayoutPen layout_pen(int16_t x0) { return LayoutPen{x0, x0}; }

LayoutStep layout_step(LayoutPen* pen, const uint8_t* p, const uint8_t* end) {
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
  if (unit_wraps(pen->x, advance)) {
    pen->x = pen->x0;
    step.effect = UnitEffect::kWrappedCell;
  }
  step.cell_x = pen->x;
  pen->x = static_cast<int16_t>(pen->x + advance);
  return step;
}
