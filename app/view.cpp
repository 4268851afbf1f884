#include "app/view.h"

#include <algorithm>

#include "app/hanread.h"
#include "platform/display.h"
#include "platform/settings.h"
#include "screen/screen.h"
#include "search/search.h"
#include "text/layout.h"
#include "text/page_finder.h"
#include "text/render.h"
#include "text/text_view.h"

namespace {

constexpr int16_t kLeftEdge = 0;
constexpr int16_t kTopEdge = 0;

// The window pages are read through: the document's KS C 5601 text and one terminating
// NUL. The page view reads kTextWindowSize bytes of it, the text view all of it.
uint8_t text_window[kLargestTextWindow + 1];

ShownPage window_page(const uint8_t* start, const uint8_t* end) {
  const auto start_offset = static_cast<int16_t>(start - text_window);
  const auto end_offset = static_cast<int16_t>(end - text_window);
  return ShownPage{document_window_place(start_offset), document_window_place(end_offset),
                   document_text_after(end_offset)};
}

TextPlace window_place(const uint8_t* at) { return document_window_place(static_cast<int16_t>(at - text_window)); }

// The first byte of the window read last whose source lies at or after position: the
// sources only grow along the window.
const uint8_t* window_byte_from(int32_t position, const uint8_t* end) {
  return std::partition_point(static_cast<const uint8_t*>(text_window), end, [position](const uint8_t& byte) {
    return document_position_of(window_place(&byte)) < position;
  });
}

// The page view.

ShownPage draw_frame_page(const uint8_t* start, const uint8_t* end) {
  const int16_t used = render_page_and_text(kLeftEdge, kTopEdge, viewer.page_height, start, end);
  pager_mark_frame_page(start, start + used, end);
  return window_page(start, start + used);
}

// A window need hold no more than the most its lines can cover, the byte after them,
// which tells how the unit before it is laid out, and for a page what a match of the
// query that begins on its last cell takes: each unit is at least a one-byte cell wide and takes
// two bytes only for a two-byte cell, and a line ends in at most a CR LF. Reading no
// more spares a transcoded document the conversion of bytes the view never shows.
constexpr int32_t kLineBreakBytes = 2;
constexpr int32_t kLookahead = 1;

int32_t most_line_bytes() {
  const int32_t width = screen_geometry.width - kLeftEdge;
  return std::max({width / kLayout.single_byte_advance, 2 * width / kLayout.two_byte_advance, 2}) + kLineBreakBytes;
}

int16_t window_size(int32_t most) { return static_cast<int16_t>(std::min<int32_t>(kTextWindowSize, most + kLookahead)); }

int16_t page_window_size() {
  const int32_t lines = (viewer.page_height + kLayout.line_pitch - 1) / kLayout.line_pitch;
  const Query* query = search_query();
  return window_size(lines * most_line_bytes() + (query != nullptr ? query->length : 0));
}

// The page that begins at the line frame_line_holding found lies in the window it read
// last: a found match's page is drawn from there instead of reading its bytes again.
// Held for a window of the size it was read for only (the page's height may change).
struct HeldPage {
  TextPlace start;
  const uint8_t* line;
  const uint8_t* end;
  int16_t size;
  uint32_t serial;
};
HeldPage held_page = {TextPlace{0, 0}, nullptr, nullptr, 0, 0};

bool page_is_held(TextPlace place, int16_t size) {
  return held_page.line != nullptr && held_page.serial == document_window_serial() && held_page.size == size &&
         held_page.start.source == place.source && held_page.start.skip == place.skip;
}

ShownPage frame_page_at(TextPlace place) {
  const int16_t size = page_window_size();
  if (page_is_held(place, size)) return draw_frame_page(held_page.line, held_page.end);
  return draw_frame_page(text_window, text_window + document_read_window(place, text_window, size));
}

// Drawn from the window that ends exactly where the user was, so that it never shows
// bytes at or behind that place, even when that leaves the page short.
ShownPage frame_page_before(TextPlace place) {
  const uint8_t* end = text_window + document_read_window_before(place, text_window);
  return draw_frame_page(find_previous_page(kLeftEdge, text_window, end, viewer.lines_per_page), end);
}

TextPlace frame_line_after(TextPlace place) {
  const uint8_t* end = text_window + document_read_window(place, text_window, window_size(most_line_bytes()));
  const int16_t used = lay_out_page(kLeftEdge, kTopEdge, kLayout.line_pitch, text_window, end, [](const PlacedUnit&) {});
  return window_place(text_window + used);
}

TextPlace frame_line_before(TextPlace place) {
  const uint8_t* end = text_window + document_read_window_before(place, text_window);
  return window_place(find_previous_page(kLeftEdge, text_window, end, 1));
}

// Read from the paragraph's start up to the unit at the place and the byte after it,
// which tell whether a line begins there: no more source bytes lie before the place
// than text bytes.
constexpr int32_t kPlaceLookahead = 2;

TextPlace frame_line_holding(TextPlace paragraph, TextPlace place) {
  // On as far as the window of the page that begins at the line reaches: the page
  // shown next, whose transcoded bytes are then made already.
  const int16_t page_size = page_window_size();
  const auto size = static_cast<int16_t>(place.source - paragraph.source + std::max<int32_t>(kPlaceLookahead, page_size));
  const uint8_t* end = text_window + document_read_window(paragraph, text_window, size);
  const uint8_t* line = find_line_holding(kLeftEdge, text_window, end, window_byte_from(place.source, end));
  // No fewer text bytes follow the line than a page's window: no more of them lie
  // before it than source bytes.
  held_page = HeldPage{window_place(line), line, std::min(end, line + page_size), page_size, document_window_serial()};
  return held_page.start;
}

constexpr View kPageView = {frame_page_at, frame_page_before, frame_line_after, frame_line_before, frame_line_holding, false};

// The text view.

// Value-initialised: a plain definition would fill its megabyte at every start (the
// units have default member initialisers).
TextGrid shown_grid{};

struct Mark {
  int32_t from;
  int32_t to;
};
Mark mark = {0, 0};

TextViewText window_text(int16_t length) {
  const uint8_t* end = text_window + length;
  static PageMarks matches;
  pager_find_matches(text_window, end, length, &matches);
  TextViewText text{text_window, end, document_window_characters(), end, end, &matches};
  if (mark.from < mark.to) {
    text.marked = window_byte_from(mark.from, end);
    text.marked_end = window_byte_from(mark.to, end);
  }
  return text;
}

ShownPage grid_page_at(TextPlace place) {
  const TextViewText text = window_text(document_read_window(place, text_window, kLargestTextWindow));
  const uint8_t* next = text_view_page(text, text_window, display_text_grid_size(), &shown_grid);
  display_show_text_grid(&shown_grid);
  return window_page(text_window, next);
}

TextPlace grid_lines_before(TextPlace place, int16_t lines) {
  const uint8_t* end = text_window + document_read_window_before(place, text_window, kLargestTextWindow);
  return window_place(text_view_lines_before(text_window, end, display_text_grid_size().columns, lines));
}

ShownPage grid_page_before(TextPlace place) {
  return grid_page_at(grid_lines_before(place, static_cast<int16_t>(display_text_grid_size().rows - 1)));
}

TextPlace grid_line_after(TextPlace place) {
  const TextViewText text = window_text(document_read_window(place, text_window, kLargestTextWindow));
  return window_place(text_view_line(text, text_window, display_text_grid_size().columns, nullptr));
}

TextPlace grid_line_before(TextPlace place) { return grid_lines_before(place, 1); }

TextPlace grid_line_holding(TextPlace paragraph, TextPlace place) {
  const uint8_t* end = text_window + document_read_window(paragraph, text_window, kLargestTextWindow);
  const uint8_t* at = window_byte_from(place.source, end);
  return window_place(text_view_line_holding(text_window, end, at, display_text_grid_size().columns));
}

constexpr View kTextView = {grid_page_at, grid_page_before, grid_line_after, grid_line_before, grid_line_holding, true};

}  // namespace

const View* page_view() { return &kPageView; }
const View* text_view() { return &kTextView; }
const View* chosen_view() { return settings.view == ViewKind::kText ? text_view() : page_view(); }

namespace {

// Laid out from its paragraph's start where that lies within a window before the
// place; else from a line start before the place, then forward while the next line
// begins at or before it.
TextPlace line_holding(const View* view, TextPlace place, int32_t paragraph) {
  if (paragraph < 0) paragraph = document_paragraph_start(place.source, kTextWindowSize);
  if (paragraph >= 0) return view->line_holding(TextPlace{paragraph, 0}, place);
  // Two lines back: the text cut at place may end in a long word cut short enough to
  // start a line of its own, where the whole word does not; a cut at that word's start
  // changes no line before it.
  TextPlace line = view->line_before(view->line_before(place));
  for (TextPlace next = view->line_after(line); document_place_before(line, next) && !document_place_before(place, next);
       next = view->line_after(line)) {
    line = next;
  }
  return line;
}

}  // namespace

TextPlace view_line_holding(const View* view, int32_t position) {
  return line_holding(view, document_place_of(position), -1);
}

TextPlace view_line_holding_character(const View* view, int32_t start, int32_t paragraph) {
  return line_holding(view, document_character_place(start), paragraph);
}

void view_mark(int32_t from, int32_t to) { mark = Mark{from, to}; }
