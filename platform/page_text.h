// The page on screen as text: what each unit of each line shows, as Unicode, for
// back-ends that write text rather than pixels. The text layer fills it with the same
// layout that drew the frame, so the two never disagree.
#pragma once

#include <cstdint>

// Room for the native-size page: 14 lines of up to 106 one-byte units.
inline constexpr int kPageTextLines = 16;
inline constexpr int kPageTextUnits = 128;

// One unit: its character (0 for a blank), the terminal cells it takes (1 or 2), and
// whether it is drawn inverted (paper on ink), as a search's match is in the text view.
struct PageTextUnit {
  uint32_t character;
  uint8_t cells;
  bool inverted = false;
};

struct PageTextLine {
  uint16_t count;
  PageTextUnit units[kPageTextUnits];
};

struct PageTextRows {
  uint16_t line_count;  // the page's lines, empty ones included
  uint16_t columns;     // the cells the widest possible line takes
  PageTextLine lines[kPageTextLines];
};
