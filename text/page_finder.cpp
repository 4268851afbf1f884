/*
 * Finds line starts by laying text out forward with layout_step, since where a line wraps depends
 * on what precedes it on that line. One search walks to the end, pushing line starts into a local
 * ring, then pops back n of them. The other keeps just the current line start and stops once the
 * next lies past the wanted byte.
 */
#include "text/page_finder.h"

#include "text/layout.h"

namespace {

// The ring keeps one slot free so that head never catches up with tail.
constexpr int16_t kRingCapacity = kRingSlots - 1;

int16_t ring_next(int16_t index) { return static_cast<int16_t>((index + 1) % kRingSlots); }

int16_t ring_previous(int16_t index) {
  return static_cast<int16_t>(index == 0 ? kRingSlots - 1 : index - 1);
}

}  // namespace

int16_t ring_clear(LineStartRing* ring) {
  ring->head = 0;
  ring->tail = 0;
  ring->count = 0;
  return 0;
}

int16_t ring_is_empty(const LineStartRing* ring) { return ring->count == 0 ? 1 : 0; }

int16_t ring_is_full(const LineStartRing* ring) { return ring->count == kRingCapacity ? 1 : 0; }

int16_t ring_drop_oldest(LineStartRing* ring) {
  if (ring_is_empty(ring)) {
    return 1;
  }
  // tail rests on the slot before the oldest entry, so one step forgets that entry.
  ring->tail = ring_next(ring->tail);
  ring->count = static_cast<int16_t>(ring->count - 1);
  return 0;
}

// A full ring gives up its oldest start, so the newest 99 remain however long the text is.
int16_t ring_push(LineStartRing* ring, const uint8_t* start) {
  if (ring_is_full(ring)) {
    ring_drop_oldest(ring);
  }
  // head rests on the newest entry, so it moves before the write; the first push after a clear
  // fills slot 1.
  ring->head = ring_next(ring->head);
  ring->slots[ring->head] = start;
  ring->count = static_cast<int16_t>(ring->count + 1);
  return 0;
}

const uint8_t* ring_pop_newest(LineStartRing* ring) {
  if (ring_is_empty(ring)) {
    return nullptr;
  }
  const uint8_t* start = ring->slots[ring->head];
  ring->head = ring_previous(ring->head);
  ring->count = static_cast<int16_t>(ring->count - 1);
  return start;
}

const uint8_t* find_previous_page(int16_t x0, const uint8_t* text, const uint8_t* end, int16_t n) {
  LineStartRing ring;
  ring_clear(&ring);
  ring_push(&ring, text);
  LayoutPen pen = layout_pen(x0);
  bool trailing = false;
  const uint8_t* p = text;
  for (LayoutStep step = layout_step(&pen, p, end); step.effect != UnitEffect::kEnd;
       p = step.next, step = layout_step(&pen, p, end)) {
    trailing = step.effect == UnitEffect::kLineBreak;
    if (step.effect == UnitEffect::kLineBreak) {
      ring_push(&ring, step.next);
    } else if (step.effect == UnitEffect::kWrappedCell) {
      // The wrapped unit itself opens the new line, whereas a break's line opens after it.
      ring_push(&ring, p);
    }
  }
  // After a final break the newest start is the empty line that begins the page on
  // screen, not a line of this one.
  if (trailing) {
    // For "a\nb\n" the starts are 0, 2 and 4; dropping 4 makes n = 1 give 2.
    ring_pop_newest(&ring);
  }
  const uint8_t* start = p;  // with n = 0: the buffer's end
  // When starts run out before n, the oldest one kept is the answer.
  for (int16_t line = 0; line < n && !ring_is_empty(&ring); ++line) {
    start = ring_pop_newest(&ring);
  }
  return start;
}

const uint8_t* find_line_holding(int16_t x0, const uint8_t* text, const uint8_t* end, const uint8_t* at) {
  LayoutPen pen = layout_pen(x0);
  const uint8_t* line = text;
  for (const uint8_t* p = text;;) {
    const LayoutStep step = layout_step(&pen, p, end);
    if (step.effect == UnitEffect::kEnd) return line;
    const uint8_t* next = step.effect == UnitEffect::kLineBreak    ? step.next
                          : step.effect == UnitEffect::kWrappedCell ? p
                                                                    : line;
    // A break belongs to the line it ends: in "ab\ncd", at = 2 returns offset 0, at = 3 returns 3.
    if (next > at) return line;
    line = next;
    p = step.next;
  }
}
