// The text view's paging, over random documents in every encoding and random grids:
// paging from the first page to the last shows every unit exactly once and in order,
// each page begins where the lines of the whole text laid out from its start say,
// Down then Up returns to the same page, End shows the document's last lines, and the
// line that holds a byte begins where the whole text's lines say.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "app/view.h"
#include "document/document.h"
#include "font/ks_character.h"
#include "korean_text.h"
#include "opened_document.h"
#include "platform/display.h"
#include "platform/settings.h"
#include "platform/snapshot.h"
#include "tests/text/text_test_support.h"
#include "text/frame_text.h"
#include "text/layout.h"
#include "text/text_view.h"

namespace {

constexpr SourceEncoding kEncodings[] = {SourceEncoding::kEucKr, SourceEncoding::kCp949, SourceEncoding::kUtf8,
                                         SourceEncoding::kUtf16Le, SourceEncoding::kUtf16Be};
constexpr DocumentEncoding kSettingOf[] = {DocumentEncoding::kEucKr, DocumentEncoding::kCp949,
                                           DocumentEncoding::kUtf8, DocumentEncoding::kUtf16Le,
                                           DocumentEncoding::kUtf16Be};
constexpr TextGridSize kSmallestGrid = {20, 5};
constexpr TextGridSize kLargestGrid = {250, 80};
constexpr int kDocuments = 60;
constexpr uint8_t kWidePlaceholder[] = {0xC9, 0xA1};

// Random Korean text with TABs, runs of spaces and words longer than any line put in.
std::vector<TextCharacter> random_document(std::mt19937& rng, SourceEncoding encoding) {
  const std::vector<TextCharacter> korean = random_korean_text(rng(), 200 + rng() % 4000, encoding);
  std::vector<TextCharacter> document;
  for (const TextCharacter& c : korean) {
    document.push_back(c);
    const unsigned dice = rng() % 200;
    if (dice == 0) document.push_back({"\t", false});
    if (dice == 1) document.insert(document.end(), 1 + rng() % 30, TextCharacter{" ", false});
    if (dice == 2) document.insert(document.end(), 20 + rng() % 400, TextCharacter{"x", false});
    if (dice == 3) document.insert(document.end(), 10 + rng() % 200, TextCharacter{"\xEA\xB0\x80", false});
  }
  return document;
}

bool is_word_unit(const uint8_t* unit, std::ptrdiff_t size) {
  return size == 2 || (size == 1 && *unit != ' ' && *unit != '\t' && *unit != '\r' && *unit != '\n');
}

// What a unit of the converted text must show; 0 where it shows what the document had
// (a placeholder), which only the cells then tell.
uint32_t expected_character(const uint8_t* unit, std::ptrdiff_t size, bool transcoded) {
  const bool placeholder = transcoded && ((size == 1 && *unit == '?') ||
                                          (size == 2 && unit[0] == kWidePlaceholder[0] && unit[1] == kWidePlaceholder[1]));
  if (placeholder) return 0;
  const TextViewText text{unit, unit + size, nullptr, nullptr, nullptr};
  return text_view_unit(text, unit, static_cast<int16_t>(size)).character;
}

struct ShownUnit {
  uint32_t character;
  int cells;
};

// The word units of the grid's rows, blanks left out.
void collect_shown(const TextGrid& grid, std::vector<ShownUnit>* shown) {
  for (int line = 0; line < grid.line_count; ++line) {
    const TextGridRow& row = grid.lines[line];
    int cells = 0;
    for (int i = 0; i < row.count; ++i) {
      cells += row.units[i].cells;
      if (row.units[i].character != ' ') shown->push_back({row.units[i].character, row.units[i].cells});
    }
    EXPECT_LE(cells, grid.size.columns) << "line " << line;
  }
}

// The place of offset in the converted text, as the document layer reports it.
TextPlace place_of(const Transcoding& reference, std::size_t offset) {
  if (offset == 0) return TextPlace{0, 0};
  if (offset >= reference.text.size()) return TextPlace{static_cast<int32_t>(reference.source.size()), 0};
  return reference.places[offset];
}

bool same_place(TextPlace a, TextPlace b) { return a.source == b.source && a.skip == b.skip; }

struct Case {
  Transcoding reference;
  TextGridSize grid;
  bool transcoded;
};

// The starts of the whole text's lines, laid out from its start; a line that breaks
// inside a word does so only where the word is wider than a line.
std::vector<std::size_t> line_starts(const Case& c) {
  const HeapText text = heap_text(c.reference.text);
  const TextViewText whole{text.begin(), text.end(), nullptr, nullptr, nullptr};
  const auto step = [&text](const uint8_t* p) { return next_char_unit(p, text.end()); };
  const auto is_word = [&step](const uint8_t* p) { return is_word_unit(p, step(p) - p); };
  std::vector<std::size_t> starts;
  for (const uint8_t* line = text.begin(); line < text.end();) {
    starts.push_back(static_cast<std::size_t>(line - text.begin()));
    const uint8_t* next = text_view_line(whole, line, c.grid.columns, nullptr);
    const uint8_t* last = line;
    const uint8_t* word = line;  // where the word the line ends in begins
    for (const uint8_t* p = line; p < next; p = step(p)) {
      if (!is_word(p)) word = step(p);
      last = p;
    }
    if (next < text.end() && is_word(last) && is_word(next)) {
      int cells = 0;
      for (const uint8_t* p = word; p < text.end() && is_word(p); p = step(p)) cells += static_cast<int>(step(p) - p);
      EXPECT_GT(cells, c.grid.columns) << "a line broken inside a word that fits, at " << (next - text.begin());
    }
    line = next;
  }
  return starts;
}

void check_paging(const Case& c) {
  const View* view = text_view();
  const std::vector<std::size_t> starts = line_starts(c);
  const std::size_t lines_a_page = static_cast<std::size_t>(c.grid.rows - 1);
  std::vector<ShownUnit> shown;
  std::vector<TextPlace> page_starts;
  ShownPage page = view->show_at(TextPlace{0, 0});
  for (std::size_t line = 0;; line += lines_a_page) {
    ASSERT_LT(page_starts.size(), starts.size() + 1) << "paging does not end";
    page_starts.push_back(page.start);
    if (line < starts.size()) {
      EXPECT_TRUE(same_place(page.start, place_of(c.reference, starts[line]))) << "page " << page_starts.size();
    }
    collect_shown(*display_text_grid(), &shown);
    if (!page.text_after) break;
    page = view->show_at(page.end);
  }
  EXPECT_EQ(page_starts.size(), std::max<std::size_t>(1, (starts.size() + lines_a_page - 1) / lines_a_page));

  std::vector<ShownUnit> expected;
  const HeapText text = heap_text(c.reference.text);
  for (const uint8_t* p = text.begin(); p < text.end(); p = next_char_unit(p, text.end())) {
    const std::ptrdiff_t size = next_char_unit(p, text.end()) - p;
    if (is_word_unit(p, size)) expected.push_back({expected_character(p, size, c.transcoded), static_cast<int>(size)});
  }
  ASSERT_EQ(shown.size(), expected.size()) << "units shown";
  for (std::size_t i = 0; i < shown.size(); ++i) {
    ASSERT_EQ(shown[i].cells, expected[i].cells) << "unit " << i;
    if (expected[i].character != 0) {
      ASSERT_EQ(shown[i].character, expected[i].character) << "unit " << i;
    }
  }

  for (std::size_t k = 1; k < page_starts.size(); ++k) {
    EXPECT_TRUE(same_place(view->show_before(page_starts[k]).start, page_starts[k - 1])) << "Up from page " << k + 1;
  }
  // The line that holds a unit's source byte begins at the last line start before it.
  for (const uint8_t* p = text.begin(); p < text.end(); p = next_char_unit(p, text.end())) {
    const auto offset = static_cast<std::size_t>(p - text.begin());
    if (offset % 97 != 0 || c.reference.places[offset].skip != 0) continue;
    const std::size_t line = *(std::upper_bound(starts.begin(), starts.end(), offset) - 1);
    EXPECT_TRUE(same_place(view_line_holding(view, c.reference.places[offset].source), place_of(c.reference, line)))
        << "the line that holds byte " << offset;
  }
  const std::size_t last_lines_start = starts.size() > lines_a_page ? starts[starts.size() - lines_a_page] : 0;
  const TextPlace end{static_cast<int32_t>(c.reference.source.size()), 0};
  EXPECT_TRUE(same_place(view->show_before(end).start, place_of(c.reference, last_lines_start))) << "End";
}

TEST(TextViewPaging, EveryUnitOnceDownThenUpEndAndTheLineHoldingAByteOverRandomDocumentsAndGrids) {
  use_screen();
  const Settings saved = settings;
  std::mt19937 rng(20261226);
  hanread_test::OpenedDocument opened;
  for (int n = 0; n < kDocuments; ++n) {
    const std::size_t which = rng() % std::size(kEncodings);
    const SourceEncoding encoding = kEncodings[which];
    Case c{transcode_reference(random_document(rng, encoding), encoding, false), {}, encoding != SourceEncoding::kEucKr};
    c.grid = TextGridSize{static_cast<int16_t>(kSmallestGrid.columns + rng() % (kLargestGrid.columns - kSmallestGrid.columns + 1)),
                          static_cast<int16_t>(kSmallestGrid.rows + rng() % (kLargestGrid.rows - kSmallestGrid.rows + 1))};
    if (c.reference.text.size() > static_cast<std::size_t>(kLargestTextWindow)) continue;
    settings.text_size = c.grid;
    settings.symbols = SymbolGlyphs::kDrawn;
    opened.open(c.reference.source, kSettingOf[which]);
    SCOPED_TRACE("document " + std::to_string(n) + ", " + std::to_string(c.grid.columns) + "x" +
                 std::to_string(c.grid.rows));
    check_paging(c);
    if (HasFatalFailure()) break;
  }
  settings = saved;
}

// What units show in the text view, read through the document layer: the first line
// of the first page as its snapshot writes it.
struct ShownCase {
  const char* what;
  std::string document;
  DocumentEncoding encoding;
  const char* line;
};

std::string first_line_shown(const ShownCase& c) {
  hanread_test::OpenedDocument opened;
  opened.open(c.document, c.encoding);
  text_view()->show_at(TextPlace{0, 0});
  const std::string text = snapshot_grid_text(*display_text_grid());
  return text.substr(0, text.find('\n'));
}

TEST(TextViewUnits, ShowWhatTheDocumentHad) {
  use_screen();
  const Settings saved = settings;
  settings.text_size = kDefaultTextGrid;
  settings.symbols = SymbolGlyphs::kDrawn;
  const ShownCase cases[] = {
      {"KS X 1001 symbols as themselves", "\xA1\xB8\xA8\xE7\xA4\xA1", DocumentEncoding::kEucKr, "\u300C\u2460\u3131"},
      {"a Hanja as its reading", "\xCA\xA1", DocumentEncoding::kEucKr, "\uAC00"},
      {"a code KS X 1001 leaves empty as two blank cells", "\xC9\xA1x", DocumentEncoding::kEucKr, "  x"},
      {"a lone high byte as U+FFFD", "a\xB0" "b", DocumentEncoding::kEucKr, "a\uFFFD" "b"},
      {"a wide character KS X 1001 lacks as itself", "\xF0\x9F\x98\x80|", DocumentEncoding::kUtf8, "\U0001F600|"},
      {"a narrow one too", "\xC3\xA9|", DocumentEncoding::kUtf8, "\u00E9|"},
      {"a syllable only CP949 has as itself", "\x81\x41|", DocumentEncoding::kCp949, "\uAC02|"},
      {"an undecodable byte as U+FFFD", "a\xFF" "b", DocumentEncoding::kUtf8, "a\uFFFD" "b"},
      {"a NUL as a blank cell", std::string("a\0b", 3), DocumentEncoding::kEucKr, "a b"},
  };
  for (const ShownCase& c : cases) EXPECT_EQ(first_line_shown(c), c.line) << c.what;
  settings.hanja = HanjaGlyphs::kGlyph;
  EXPECT_EQ(first_line_shown({"", "\xCA\xA1", DocumentEncoding::kEucKr, ""}), "\u4F3D") << "HANREAD_HANJA=glyph";
  settings.symbols = SymbolGlyphs::kBlank;
  EXPECT_EQ(first_line_shown({"", "\xA1\xB8x", DocumentEncoding::kEucKr, ""}), "  x") << "HANREAD_SYMBOLS=blank";
  settings = saved;
}

// A search's match: the units of the marked source bytes are inverted, in a transcoded
// document too, where a syllable of three source bytes is one unit.
TEST(TextViewUnits, TheMarkedBytesAreInverted) {
  use_screen();
  const Settings saved = settings;
  settings.text_size = kDefaultTextGrid;
  hanread_test::OpenedDocument opened;
  opened.open("ab \xED\x95\x9C\xEA\xB8\x80 cd", DocumentEncoding::kUtf8);
  view_mark(3, 9);
  text_view()->show_at(TextPlace{0, 0});
  const TextGridRow& row = display_text_grid()->lines[0];
  std::string inverted;
  for (int i = 0; i < row.count; ++i) inverted += row.units[i].inverted ? 'I' : '.';
  EXPECT_EQ(inverted, "...II...");
  view_mark(0, 0);
  settings = saved;
}

}  // namespace
