// Spans of a page's text drawn inverted: where a search's matches lie.
#pragma once

#include <algorithm>
#include <cstdint>

inline constexpr int16_t kPageMarkLimit = 256;

// Byte offsets from the page's first byte, in order; spans past the limit go unmarked.
struct PageMarks {
  int16_t count;
  int16_t start[kPageMarkLimit];
  int16_t end[kPageMarkLimit];
};

void page_marks_add(PageMarks* marks, int16_t start, int16_t length);
// Whether a span holds offset; false without marks. Asked for every unit of a page.
inline bool page_marks_hold(const PageMarks* marks, int32_t offset) {
  if (marks == nullptr || marks->count == 0) return false;
  const int16_t* after = std::upper_bound(marks->start, marks->start + marks->count, offset);
  return after != marks->start && offset < marks->end[after - marks->start - 1];
}

// Draws the marked units of the page [text, end), laid out from (x0, top) within height
// pixels as render_page lays it out, inverted: ink and paper swap over their cells in
// the frame where anyone sees it, and they are flagged in the page text of a back-end
// that reads it.
void show_page_marks(int16_t x0, int16_t top, int16_t height, const uint8_t* text, const uint8_t* end,
                     const PageMarks* marks);
