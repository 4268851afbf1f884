// The backward page finder and its ring of line starts.
#pragma once

#include <cstdint>

inline constexpr int16_t kRingSlots = 100;

struct LineStartRing {
  const uint8_t* slots[kRingSlots];
  int16_t head;
  int16_t tail;
  int16_t count;
};

int16_t ring_clear(LineStartRing* ring);
int16_t ring_is_empty(const LineStartRing* ring);
int16_t ring_is_full(const LineStartRing* ring);
int16_t ring_drop_oldest(LineStartRing* ring);
int16_t ring_push(LineStartRing* ring, const uint8_t* start);
const uint8_t* ring_pop_newest(LineStartRing* ring);

// The first byte of the page of n lines that ends at the end of the text [text, end).
const uint8_t* find_previous_page(int16_t x0, const uint8_t* text, const uint8_t* end, int16_t n);

// The start of the line that holds the byte at at, the lines of [text, end) laid out
// from text, a line start; the byte after at lies before end, or the text ends there.
const uint8_t* find_line_holding(int16_t x0, const uint8_t* text, const uint8_t* end, const uint8_t* at);
