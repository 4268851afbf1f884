#include "text/text_view.h"

#include <algorithm>

#include "font/cp437.h"
#include "text/frame_text.h"
#include "text/layout.h"

namespace {

constexpr uint8_t kSpace = 0x20;
constexpr uint8_t kTab = 0x09;
constexpr uint8_t kHighBytes = 0x80;
constexpr uint32_t kReplacementCharacter = 0xFFFD;
constexpr uint8_t kNarrowCells = 1;
constexpr uint8_t kWideCells = 2;
// Line starts kept while paging back: one more than a page's most lines.
constexpr int kLineStartsKept = kLargestTextGrid.rows;

bool is_blank(uint8_t byte) { return byte == kSpace || byte == kTab; }

int16_t unit_cells(int16_t size) { return size == 1 ? kNarrowCells : kWideCells; }

// A word unit: any unit but a blank or a break.
bool is_word_unit(const uint8_t* p, int16_t size) { return size == 2 || (size == 1 && !is_blank(*p) && !is_line_break_byte(*p)); }

// The cells of the word at p, counted no further than most.
int word_cells(const uint8_t* p, const uint8_t* end, int most) {
  int cells = 0;
  for (const uint8_t* q = next_char_unit(p, end); cells <= most && is_word_unit(p, static_cast<int16_t>(q - p));
       p = q, q = next_char_unit(p, end)) {
    cells += unit_cells(static_cast<int16_t>(q - p));
  }
  return cells;
}

// A line being laid out: its cells so far, and the row its units go into, if any.
struct LineFill {
  const TextViewText* text;
  int16_t columns;
  int16_t column;
  TextGridRow* row;
  bool marks;  // some unit of the text may be marked
};

bool has_marks(const TextViewText& text) {
  return text.marked < text.marked_end || (text.matches != nullptr && text.matches->count > 0);
}

bool is_marked(const TextViewText& text, const uint8_t* at) {
  if (at >= text.marked && at < text.marked_end) return true;
  return page_marks_hold(text.matches, static_cast<int32_t>(at - text.text));
}

void put_unit(const LineFill& fill, PageTextUnit unit, const uint8_t* at) {
  unit.inverted = fill.marks && is_marked(*fill.text, at);
  fill.row->units[fill.row->count++] = unit;
}

// A space or TAB: blank cells while they fit; past the last cell it hangs, and the line
// is full.
void put_blank(LineFill* fill, const uint8_t* at) {
  const int16_t cells = *at == kTab ? static_cast<int16_t>(kTabCells - fill->column % kTabCells) : 1;
  if (fill->column + cells > fill->columns) {
    fill->column = fill->columns;
    return;
  }
  fill->column = static_cast<int16_t>(fill->column + cells);
  if (fill->row == nullptr) return;
  for (int16_t i = 0; i < cells; ++i) put_unit(*fill, PageTextUnit{kSpace, kNarrowCells}, at);
}

// The units of the word at p while they fit; returns where it stops: after the word, or,
// with *cut set, at the first unit with no room left. A line's first unit always goes
// in, so that even a grid narrower than a unit makes progress.
const uint8_t* put_word(LineFill* fill, const uint8_t* p, bool* cut) {
  const uint8_t* end = fill->text->end;
  int column = fill->column;
  *cut = false;
  for (const uint8_t* q = next_char_unit(p, end); is_word_unit(p, static_cast<int16_t>(q - p));
       p = q, q = next_char_unit(p, end)) {
    const auto size = static_cast<int16_t>(q - p);
    const int16_t cells = unit_cells(size);
    if (column + cells > fill->columns && column > 0) {
      *cut = true;
      break;
    }
    column += cells;
    if (fill->row != nullptr) put_unit(*fill, text_view_unit(*fill->text, p, size), p);
  }
  fill->column = static_cast<int16_t>(column);
  return p;
}

// The start of the paragraph that holds the byte before at: after the break that ends it
// (CR LF, CR or LF, which belongs to it), back to the byte after the break before.
const uint8_t* paragraph_start_before(const uint8_t* text, const uint8_t* at) {
  const uint8_t* p = at;
  if (p > text && p[-1] == kLineFeed) --p;
  if (p > text && p[-1] == kCarriageReturn) --p;
  while (p > text && !is_line_break_byte(p[-1])) --p;
  return p;
}

// The newest line starts of a paragraph, as laid out from its start.
struct LineStarts {
  const uint8_t* starts[kLineStartsKept];
  int count;  // all the paragraph's lines, of which the last kLineStartsKept are kept
};

void count_lines(const uint8_t* start, const uint8_t* end, int16_t columns, LineStarts* lines) {
  const TextViewText text{start, end, nullptr, nullptr, nullptr};
  lines->count = 0;
  for (const uint8_t* line = start; line < end; line = text_view_line(text, line, columns, nullptr)) {
    lines->starts[lines->count % kLineStartsKept] = line;
    ++lines->count;
  }
}

}  // namespace

PageTextUnit text_view_unit(const TextViewText& text, const uint8_t* unit, int16_t size) {
  const uint32_t character = text.characters != nullptr ? text.characters[unit - text.text] : 0;
  if (character != 0) return PageTextUnit{character, static_cast<uint8_t>(unit_cells(size))};
  if (size == 2) return page_text_unit(unit, size);
  if (unit[0] == 0) return PageTextUnit{0, kNarrowCells};
  // A high byte standing alone is no character of KS C 5601.
  if (unit[0] >= kHighBytes) return PageTextUnit{kReplacementCharacter, kNarrowCells};
  return PageTextUnit{static_cast<uint32_t>(cp437_to_unicode[unit[0]]), kNarrowCells};
}

const uint8_t* text_view_line(const TextViewText& text, const uint8_t* line, int16_t columns, TextGridRow* row) {
  if (row != nullptr) row->count = 0;
  LineFill fill{&text, columns, 0, row, row != nullptr && has_marks(text)};
  const uint8_t* p = line;
  for (;;) {
    const uint8_t* q = next_char_unit(p, text.end);
    const auto size = static_cast<int16_t>(q - p);
    if (size == 0) return p;
    if (size == 1 && is_line_break_byte(*p)) {
      return *p == kCarriageReturn && q < text.end && *q == kLineFeed ? q + 1 : q;
    }
    if (size == 1 && is_blank(*p)) {
      put_blank(&fill, p);
      p = q;
      continue;
    }
    // A word that fits on a line of its own but not in what is left starts the next one:
    // it is put in as far as it fits, and taken out again when it fits no further.
    const int16_t column = fill.column;
    const uint16_t count = row != nullptr ? row->count : 0;
    bool cut = false;
    const uint8_t* stop = put_word(&fill, p, &cut);
    if (!cut) {
      p = stop;
      continue;
    }
    if (column > 0 && word_cells(p, text.end, columns) <= columns) {
      if (row != nullptr) row->count = count;
      return p;
    }
    // Broken between characters: the rest starts the next line.
    return stop;
  }
}

const uint8_t* text_view_page(const TextViewText& text, const uint8_t* start, TextGridSize size, TextGrid* grid) {
  const int lines = size.rows - 1;
  if (grid != nullptr) {
    grid->size = size;
    grid->line_count = static_cast<uint16_t>(lines);
  }
  const uint8_t* p = start;
  for (int line = 0; line < lines; ++line) {
    TextGridRow* row = grid != nullptr ? &grid->lines[line] : nullptr;
    if (p < text.end) {
      p = text_view_line(text, p, size.columns, row);
    } else if (row != nullptr) {
      row->count = 0;
    }
  }
  return p;
}

const uint8_t* text_view_lines_before(const uint8_t* text, const uint8_t* end, int16_t columns, int16_t lines) {
  LineStarts paragraph;
  int wanted = std::min<int>(lines, kLineStartsKept);
  const uint8_t* first = end;
  for (const uint8_t* paragraph_end = end; wanted > 0 && paragraph_end > text;) {
    const uint8_t* start = paragraph_start_before(text, paragraph_end);
    count_lines(start, paragraph_end, columns, &paragraph);
    if (paragraph.count >= wanted) return paragraph.starts[(paragraph.count - wanted) % kLineStartsKept];
    wanted -= paragraph.count;
    first = start;
    paragraph_end = start;
  }
  return first;
}

const uint8_t* text_view_line_holding(const uint8_t* text, const uint8_t* end, const uint8_t* at, int16_t columns) {
  if (end == text) return text;
  if (at >= end) at = end - 1;
  const TextViewText whole{text, end, nullptr, nullptr, nullptr};
  // The paragraph that holds at is the one that holds the byte before at + 1.
  for (const uint8_t* line = paragraph_start_before(text, at + 1);;) {
    const uint8_t* next = text_view_line(whole, line, columns, nullptr);
    if (next > at || next >= end) return line;
    line = next;
  }
}
