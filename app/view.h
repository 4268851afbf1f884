// The views the page loop drives: the page view (the palmtop's page of bitmap glyphs in
// the frame, read through 2,000-byte windows) and the text view (the page laid out on the
// screen's own grid of cells, text/text_view.h). The loop asks its view for pages and line
// starts and never needs to know which one it drives.
#pragma once

#include <cstdint>

#include "document/document.h"

// A page on screen: where it begins and ends, and whether any text follows it.
struct ShownPage {
  TextPlace start;
  TextPlace end;
  bool text_after;
};

struct View {
  // Shows the page that begins at place.
  ShownPage (*show_at)(TextPlace place);
  // Shows the page before place: the one whose last line ends where place begins.
  ShownPage (*show_before)(TextPlace place);
  // The start of the line after the one that begins at place (place itself at the
  // text's end), and of the line that ends where place begins (place at the start).
  TextPlace (*line_after)(TextPlace place);
  TextPlace (*line_before)(TextPlace place);
  // The start of the line that holds place, laid out from paragraph, where the
  // paragraph that holds it begins, at most a page view's window before it.
  TextPlace (*line_holding)(TextPlace paragraph, TextPlace place);
  // The status line's share is that of the page's end (100 % on the last page) rather
  // than of its start.
  bool share_at_end;
};

const View* page_view();
const View* text_view();
// The view of HANREAD_VIEW.
const View* chosen_view();

// The start of the line that holds the source byte at position, in view's layout.
TextPlace view_line_holding(const View* view, int32_t position);
// The same for the character that begins at source offset start, whose paragraph
// begins at paragraph as document_paragraph_start(start, kTextWindowSize) tells, or -1
// when the caller does not know (a search's match, whose text the search has read).
TextPlace view_line_holding_character(const View* view, int32_t start, int32_t paragraph);

// The text view shows the units of the source bytes [from, to) inverted on the pages
// it shows from now on (a search's match); from = to marks nothing.
void view_mark(int32_t from, int32_t to);
