// The text view's layout rule, line by line, as the snapshots write the lines.
#include <gtest/gtest.h>

#include <string>

#include "platform/snapshot.h"
#include "text/text_view.h"
#include "text_test_support.h"

namespace {

// The first rows of the page laid out from the text's start, as snapshot text.
std::string laid_out(const std::string& document, int16_t columns, int16_t rows = 8) {
  static TextGrid grid;
  const HeapText text = heap_text(document);
  text_view_page(TextViewText{text.begin(), text.end(), nullptr, nullptr, nullptr}, text.begin(),
                 TextGridSize{columns, rows}, &grid);
  // Unused rows come out as empty lines. They are trimmed until one newline is left at the end, so
  // the expected strings need not depend on rows, and a case cannot tell how many empty lines
  // follow its text.
  std::string lines = snapshot_grid_text(grid);
  while (lines.size() >= 2 && lines.compare(lines.size() - 2, 2, "\n\n") == 0) lines.pop_back();
  return lines;
}

// document is a C string and ends at its first NUL, so text containing a NUL needs a test of its
// own. lines is UTF-8, while document holds the raw bytes: B0 A1 is expected back as EA B0 80.
struct LineCase {
  const char* what;
  const char* document;
  int16_t columns;
  const char* lines;
};

// Literals such as "a\xB0" "b" are split because a hex escape takes in every hex digit after it,
// and b is one. In the TAB case, a is in cell 0, b in cell 8 and c in cell 16.
const LineCase kLineCases[] = {
    {"words that do not fit start the next line", "aaa bbb ccc", 7, "aaa bbb\nccc\n"},
    {"spaces past the last cell hang", "aaaaaaa    bbb", 7, "aaaaaaa\nbbb\n"},
    {"a TAB past the last cell hangs", "aaaaa\tbb", 7, "aaaaa\nbb\n"},
    {"a break after a full line makes no empty line", "abcde\nf", 5, "abcde\nf\n"},
    {"a long word starts where the line is", "ab cdefghijkl", 5, "ab cd\nefghi\njkl\n"},
    {"a long word alone is broken between characters", "abcdefghijk", 4, "abcd\nefgh\nijk\n"},
    {"a TAB moves to the next multiple of 8", "a\tb\tc", 20, "a       b       c\n"},
    {"CR LF, CR and LF each end a line", "a\r\nb\rc\nd", 9, "a\nb\nc\nd\n"},
    {"LF CR is two breaks", "a\n\rb", 9, "a\n\nb\n"},
    {"indentation at a paragraph's start is kept", "  ab cd", 5, "  ab\ncd\n"},
    {"two-byte units take two cells", "\xB0\xA1\xB3\xAA\xB4\xD9", 5, "\xEA\xB0\x80\xEB\x82\x98\n\xEB\x8B\xA4\n"},
    {"a lone high byte is U+FFFD", "a\xB0" "b", 9, "a\xEF\xBF\xBD" "b\n"},
};

TEST(TextViewLayout, LinesFollowTheRule) {
  use_screen();
  for (const LineCase& c : kLineCases) {
    EXPECT_EQ(laid_out(c.document, c.columns), c.lines) << c.what;
  }
}

TEST(TextViewLayout, NulIsABlankCellInsideAWord) {
  EXPECT_EQ(laid_out(std::string("a\0b", 3), 9), "a b\n");
}

// The units of every marked span show inverted, and no others.
TEST(TextViewLayout, MarkedSpansShowInverted) {
  use_screen();
  static TextGrid grid;
  const HeapText text = heap_text("ab cd ab\nxab");
  // The braces set count to 0, which page_marks_add needs since it appends at count.
  PageMarks marks{};
  // Offsets count the line break: "ab" stands at 0 and 6, the LF is byte 8, x is 9 and the last
  // "ab" starts at 10.
  for (int16_t start : {0, 6, 10}) page_marks_add(&marks, start, 2);
  text_view_page(TextViewText{text.begin(), text.end(), nullptr, text.end(), text.end(), &marks}, text.begin(),
                 TextGridSize{20, 4}, &grid);
  std::string shown;
  for (int line = 0; line < 2; ++line) {
    for (int i = 0; i < grid.lines[line].count; ++i) shown += grid.lines[line].units[i].inverted ? 'X' : '.';
    shown += '|';
  }
  EXPECT_EQ(shown, "XX....XX|.XX|");
}

}  // namespace
