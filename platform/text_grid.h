// The text view's page as a back-end is handed it: the screen is a grid of character
// cells, COLUMNS x ROWS; the last row is the status line, so a page has ROWS - 1 lines.
// The text layer lays the page out for the grid the back-end reports and fills one row
// of units per line; the back-end draws them its own way (terminal rows, glyphs in the
// window, fillText in the browser) when it presents, before each key is read.
#pragma once

#include <cstdint>

#include "platform/page_text.h"

// A grid's size in cells, the status row included.
struct TextGridSize {
  int16_t columns;
  int16_t rows;
};

// The grids a page is laid out for: a smaller or larger screen is laid out for the
// nearest of these, so that rows stay fixed buffers.
inline constexpr TextGridSize kSmallestTextGrid = {8, 2};
inline constexpr TextGridSize kLargestTextGrid = {512, 256};
// HANREAD_TEXT_SIZE's default, for runs without a screen.
inline constexpr TextGridSize kDefaultTextGrid = {80, 24};

// One line of the page: its units from the left edge, each at the cells after the one
// before it (a TAB or an indentation is blank units of one cell). Cells right of the
// last unit are empty.
struct TextGridRow {
  uint16_t count;
  PageTextUnit units[kLargestTextGrid.columns];
};

struct TextGrid {
  TextGridSize size;     // the grid this page was laid out for
  uint16_t line_count;   // size.rows - 1: the status row holds no line
  TextGridRow lines[kLargestTextGrid.rows - 1];
};
