/*
 * Gives displays that read text the characters of the page, next to or instead of its pixels.
 * Frame, text and marks all follow the layout of lay_out_page, so a unit has the same line and
 * index in each. render_page_and_text fills shown_text and hands it to the display;
 * show_page_marks then walks the same page again and flags units in it. It therefore has to come
 * after the render, with the same position, height and text, as a new render overwrites the
 * flagged units.
 */
#include "text/frame_text.h"

#include <algorithm>

#include "document/ks_code_table.h"
#include "font/cp437.h"
#include "font/font.h"
#include "platform/display.h"
#include "platform/settings.h"
#include "screen/screen.h"
#include "support/wide_placeholder.h"
#include "text/layout.h"
#include "text/page_marks.h"
#include "text/render.h"

namespace {

// The text of the page on screen; value-initialised, so that it needs no code at start-up.
PageTextRows shown_text{};

constexpr uint8_t kNarrowCells = 1;
constexpr uint8_t kWideCells = 2;
// The hollow box that the frame draws for a character KS X 1001 lacks: WHITE SQUARE.
constexpr uint32_t kWidePlaceholderCharacter = 0x25A1;

// The character comes from the code that is drawn, not the one in the document: where the Hanja CA
// A1 is shown by its reading B0 A1, the result is U+AC00. A code that shows nothing gives 0.
uint32_t look_up_two_byte_character(uint8_t lead, uint8_t trail) {
  const TwoByteShown shown = two_byte_shown(lead, trail);
  switch (shown.shape) {
    case TwoByteShape::kPlaceholder:
      return kWidePlaceholderCharacter;
    case TwoByteShape::kSyllable:
    case TwoByteShape::kKsxCell:
      return ks_code_table_character(shown.lead, shown.trail);
    case TwoByteShape::kNothing:
      break;
  }
  return 0;
}

// What a two-byte code shows depends on the code, the Hanja and symbol settings and
// whether the placeholder is shown: each code's character is looked up once and kept, as
// a page of the text view holds thousands of units. A unit's two bytes are both high.
constexpr int kHighByteValues = 0x80;
// Values are stored one higher so that a result of 0, a code showing nothing, is kept as 1 and not
// looked up again.
struct ShownCharacters {
  HanjaGlyphs hanja;
  SymbolGlyphs symbols;
  bool placeholder;
  uint32_t plus_one[kHighByteValues * kHighByteValues];  // 0: not looked up yet
};
ShownCharacters shown_characters{};

uint32_t two_byte_character(uint8_t lead, uint8_t trail) {
  ShownCharacters& kept = shown_characters;
  const bool placeholder = wide_placeholder_shown();
  // A change in any of the three empties the whole table, since any entry may depend on it.
  if (kept.hanja != settings.hanja || kept.symbols != settings.symbols || kept.placeholder != placeholder) {
    kept = ShownCharacters{settings.hanja, settings.symbols, placeholder, {}};
  }
  // Both bytes must be 0x80 or above, or the index falls outside the table. B0 A1 gives 48 * 128 +
  // 33 = 6177.
  uint32_t& character = kept.plus_one[(lead - kHighByteValues) * kHighByteValues + (trail - kHighByteValues)];
  if (character == 0) character = look_up_two_byte_character(lead, trail) + 1;
  return character - 1;
}

}  // namespace

PageTextUnit page_text_unit(const uint8_t* unit, int16_t size) {
  if (size == 1) return {static_cast<uint32_t>(cp437_to_unicode[unit[0]]), kNarrowCells};
  return {two_byte_character(unit[0], unit[1]), kWideCells};
}

void lay_out_page_text(int16_t x0, int16_t top, int16_t height, const uint8_t* text, const uint8_t* end,
                       PageTextRows* page) {
  page->line_count = static_cast<uint16_t>(std::min(height / kLayout.line_pitch, kPageTextLines));
  page->columns = static_cast<uint16_t>((screen_geometry.width - x0) / kLayout.two_byte_advance * kWideCells);
  // Only the counts are reset; units beyond a line's count are left over from earlier pages.
  for (PageTextLine& line : page->lines) line.count = 0;
  lay_out_page(x0, top, height, text, end, [page](const PlacedUnit& placed) {
    if (placed.line >= page->line_count) return;
    PageTextLine& line = page->lines[placed.line];
    if (line.count < kPageTextUnits) line.units[line.count++] = page_text_unit(placed.unit, placed.size);
  });
}

int16_t render_page_and_text(int16_t x0, int16_t top, int16_t height, const uint8_t* text, const uint8_t* end) {
  // Without a visible frame the page is still laid out, with nothing done per unit, because the
  // caller needs the number of bytes it covers.
  const int16_t used = display_frame_seen() ? render_page(x0, top, height, text, end)
                                            : lay_out_page(x0, top, height, text, end, [](const PlacedUnit&) {});
  if (display_backend()->reads_page_text) {
    lay_out_page_text(x0, top, height, text, end, &shown_text);
    display_show_page_text(&shown_text);
  }
  return used;
}

// A mark covers the bytes from start up to but not including end. Marks must be added in ascending
// order for show_page_marks, and those past the limit are dropped silently.
void page_marks_add(PageMarks* marks, int16_t start, int16_t length) {
  if (marks->count >= kPageMarkLimit) return;
  marks->start[marks->count] = start;
  marks->end[marks->count] = static_cast<int16_t>(start + length);
  ++marks->count;
}

void show_page_marks(int16_t x0, int16_t top, int16_t height, const uint8_t* text, const uint8_t* end,
                     const PageMarks* marks) {
  const bool inverts_frame = display_frame_seen();
  const bool flags_text = display_backend()->reads_page_text;
  if (marks->count == 0) return;
  int16_t units_on_line[kPageTextLines] = {};
  int16_t mark = 0;
  lay_out_page(x0, top, height, text, end, [&](const PlacedUnit& placed) {
    // Units come in ascending order, so one pass over the marks is enough. With marks 0 to 2 and 6
    // to 8, the unit at 2 moves on to the second mark and stays unmarked until offset 6.
    const auto offset = static_cast<int16_t>(placed.unit - text);
    while (mark < marks->count && marks->end[mark] <= offset) ++mark;
    const bool marked = mark < marks->count && marks->start[mark] <= offset;
    // Counted for unmarked units too, to stay in step with the indexes lay_out_page_text gave. A
    // line beyond the table gets an index that fails the check below.
    const int16_t index = placed.line < kPageTextLines ? units_on_line[placed.line]++ : kPageTextUnits;
    if (!marked) return;
    const int16_t advance = placed.size == 1 ? kLayout.single_byte_advance : kLayout.two_byte_advance;
    if (inverts_frame) invert_box(placed.x, placed.y, advance, kLayout.cell_height);
    if (flags_text && index < kPageTextUnits) shown_text.lines[placed.line].units[index].inverted = true;
  });
}
