// The text view's layout: a page laid out on the screen's grid of character cells, its
// lines broken between words. One rule lays a page out to draw it and to find the page
// before it, so that paging down and back up always returns to the same page.
//
// The rule: CR, LF and CR LF end a line (and its paragraph). A TAB moves to the next
// multiple of kTabCells. A word is a run of units other than space, TAB, CR and LF. A
// line takes words while they fit; spaces and TABs past its last cell hang there, shown
// nowhere and taking no room, so that a line never wraps at a space; the word that does
// not fit starts the next line; a word longer than a whole line starts where the line is
// and is broken between characters. A line depends on nothing but the bytes from its
// start, so a page laid out from any line start equals the same lines laid out from their
// paragraph's start.
#pragma once

#include <cstdint>

#include "platform/text_grid.h"
#include "text/page_marks.h"

inline constexpr int16_t kTabCells = 8;

// The text a page is laid out from: a window [text, end), and for each of its bytes what
// the document had there when the KS C 5601 text cannot say it (or null, when it always
// can). Units whose first byte lies in [marked, marked_end), or in one of the spans of
// matches (offsets from text), are shown inverted.
struct TextViewText {
  const uint8_t* text;
  const uint8_t* end;
  const uint32_t* characters;
  const uint8_t* marked;
  const uint8_t* marked_end;
  const PageMarks* matches = nullptr;
};

// What one unit of the text shows in the text view, in its cells.
PageTextUnit text_view_unit(const TextViewText& text, const uint8_t* unit, int16_t size);

// Lays out the line that starts at line, columns cells wide; fills row with its units
// when row is not null. Returns where the next line starts: text.end when the text ends
// on this line.
const uint8_t* text_view_line(const TextViewText& text, const uint8_t* line, int16_t columns, TextGridRow* row);

// Lays out lines lines from start (fewer when the text ends), filling grid's rows when
// grid is not null (empty ones after the text's end); returns where the next page starts.
const uint8_t* text_view_page(const TextViewText& text, const uint8_t* start, TextGridSize size, TextGrid* grid);

// The start of the first of the last lines lines of [text, end): each paragraph laid out
// from its start, which is the byte after the last CR or LF before it, or text.
const uint8_t* text_view_lines_before(const uint8_t* text, const uint8_t* end, int16_t columns, int16_t lines);

// The start of the line that holds the byte at at, laid out from its paragraph's start.
const uint8_t* text_view_line_holding(const uint8_t* text, const uint8_t* end, const uint8_t* at, int16_t columns);
