// The search keys in the page loop, in both views: typed with / and repeated with n,
// every match a plain scan of the text finds lies on the first line of a page they
// show, in order; the same backwards with N from the last page. A search that finds
// nothing more leaves the page and says "Not found".
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "app/hanread.h"
#include "app/view.h"
#include "bookmark/bookmark.h"
#include "platform/bios.h"
#include "platform/display.h"
#include "platform/settings.h"
#include "screen/screen.h"
#include "tests/common/ks_text.h"
#include "tests/document/korean_text.h"
#include "tests/search/naive_search.h"
#include "tests/text/page_loop_support.h"
#include "tests/text/text_test_support.h"
#include "text/layout.h"

namespace {

constexpr uint16_t kBiosEnter = 0x1C0D;
constexpr uint16_t kBiosEsc = 0x011B;
constexpr uint16_t kKeyN = 'n';
constexpr uint16_t kKeyUpperN = 'N';
constexpr uint16_t kKeyLast = 'G';

struct TypedKey {
  uint16_t word;
  uint32_t character;
};

enum class Phase { kForward, kToEnd, kBackward, kDone };

// What the test knows of the loop between two key reads.
struct KeysRun {
  std::vector<int32_t> matches;  // the plain scan's, as source offsets
  std::deque<TypedKey> typed;    // the query's keys, still to give
  Phase phase = Phase::kForward;
  bool searching = false;        // the last key searched
  int32_t expected = -1;         // where that search's page must begin
  int32_t left = 0;              // the page it left
  std::vector<std::pair<int32_t, int32_t>> first_lines;  // of the pages searches showed
  int searches = 0;
};

KeysRun* run = nullptr;

int32_t source_of(TextPlace place) { return document_position_of(place); }

// The page a search from the page on screen must show, or the page itself when there
// is no match left that way (and then "Not found").
int32_t expected_page(bool forward) {
  const View* view = chosen_view();
  const std::vector<int32_t>& m = run->matches;
  if (forward) {
    const int32_t from = source_of(view->line_after(viewer.place));
    const auto next = std::lower_bound(m.begin(), m.end(), from);
    return next == m.end() ? viewer.position : source_of(view_line_holding(view, *next));
  }
  const auto before = std::lower_bound(m.begin(), m.end(), viewer.position);
  return before == m.begin() ? viewer.position : source_of(view_line_holding(view, *(before - 1)));
}

void check_search() {
  if (!run->searching) return;
  run->searching = false;
  EXPECT_EQ(viewer.position, run->expected);
  if (viewer.position == run->left) {
    EXPECT_EQ(display_prompt_line(), "Not found");
  } else {
    run->first_lines.emplace_back(viewer.position, source_of(chosen_view()->line_after(viewer.place)));
  }
}

// Gives the search key and notes what it must do.
uint16_t search_key(uint16_t key, bool forward) {
  run->searching = true;
  run->left = viewer.position;
  run->expected = expected_page(forward);
  ++run->searches;
  return key;
}

uint16_t test_wait_key() {
  check_search();
  if (!run->typed.empty()) {
    const TypedKey key = run->typed.front();
    run->typed.pop_front();
    bios_set_typed_character(key.character);
    return run->typed.empty() ? search_key(key.word, true) : key.word;
  }
  const bool not_found = display_prompt_line() == "Not found";
  switch (run->phase) {
    case Phase::kForward:
      if (!not_found) return search_key(kKeyN, true);
      run->phase = Phase::kToEnd;
      return kKeyLast;
    case Phase::kToEnd:
      run->phase = Phase::kBackward;
      return search_key(kKeyUpperN, false);
    case Phase::kBackward:
      if (!not_found) return search_key(kKeyUpperN, false);
      run->phase = Phase::kDone;
      return kBiosEsc;
    case Phase::kDone:
      break;
  }
  return kBiosEsc;
}

const DisplayBackend kTestBackend = hanread_test::keys_only_backend(test_wait_key);

// The keys that type UTF-8 text: ASCII as itself, anything else as typed text.
std::deque<TypedKey> keys_typing(const std::string& utf8) {
  std::deque<TypedKey> keys = {{'/', 0}};
  for (const TextCharacter& character : utf8_characters(utf8)) {
    const auto lead = static_cast<uint8_t>(character.utf8[0]);
    if (lead < 0x80) {
      keys.push_back({lead, 0});
    } else {
      std::string utf32;
      hanread_test::convert_text(character.utf8, "UTF-8", "UTF-32LE", &utf32);
      keys.push_back({kBiosTypedText, static_cast<uint32_t>(hanread_test::utf32le_character(utf32))});
    }
  }
  keys.push_back({kBiosEnter, 0});
  return keys;
}

struct KeysCase {
  SourceEncoding encoding;
  ViewKind view;
};

class SearchKeys : public testing::TestWithParam<KeysCase> {
 protected:
  void SetUp() override {
    use_recognisable_fonts();
    display_use_backend(&kTestBackend);
    recent_list = static_cast<RecentList*>(std::calloc(1, sizeof(RecentList)));
    saved_ = settings;
    settings.keymap = Keymap::kExtended;
    settings.view = GetParam().view;
    settings.text_size = kDefaultTextGrid;
    std::snprintf(path_, sizeof path_, "/tmp/hanread-search-keys-%d-XXXXXX", static_cast<int>(getpid()));
    const int fd = mkstemp(path_);
    ASSERT_GE(fd, 0);
    close(fd);
  }
  void TearDown() override {
    settings = saved_;
    std::free(recent_list);
    recent_list = nullptr;
    std::remove(path_);
  }

  Settings saved_;
  char path_[64];
};

DocumentEncoding setting_of(SourceEncoding encoding) {
  return encoding == SourceEncoding::kUtf8 ? DocumentEncoding::kUtf8 : DocumentEncoding::kEucKr;
}

TEST_P(SearchKeys, RepeatedSearchesShowEveryMatchInOrder) {
  std::mt19937 rng(7);
  int queries = 0;
  for (uint32_t seed = 1; queries < 6; ++seed) {
    const Transcoding reference = transcode_reference(random_korean_text(seed, 5000, GetParam().encoding),
                                                      GetParam().encoding, false);
    const std::vector<std::size_t> starts = hanread_test::unit_starts(reference.text);
    std::string query;
    std::string utf8;
    if (!hanread_test::random_query(rng, reference.text, starts, &query, &utf8)) continue;
    KeysRun state;
    for (std::size_t s : starts) {
      if (hanread_test::naive_matches_at(reference.text, s, query)) state.matches.push_back(reference.places[s].source);
    }
    state.typed = keys_typing(utf8);
    SCOPED_TRACE("seed " + std::to_string(seed) + " query " + utf8 + ", " + std::to_string(state.matches.size()) +
                 " matches");
    run = &state;
    hanread_test::run_page_loop(path_, reference.source, 0, setting_of(GetParam().encoding));
    run = nullptr;
    ++queries;
    EXPECT_EQ(state.phase, Phase::kDone);
    if (!state.matches.empty()) {
      EXPECT_FALSE(state.first_lines.empty());
    }
    // Every match lies on the first line of a page a search showed: forward from the
    // first page's second line, backward from the last page.
    for (int32_t match : state.matches) {
      EXPECT_TRUE(std::any_of(state.first_lines.begin(), state.first_lines.end(),
                              [match](const auto& line) { return line.first <= match && match < line.second; }))
          << "the match at " << match << " was never shown";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EncodingsAndViews, SearchKeys,
                         testing::Values(KeysCase{SourceEncoding::kEucKr, ViewKind::kPage},
                                         KeysCase{SourceEncoding::kUtf8, ViewKind::kPage},
                                         KeysCase{SourceEncoding::kEucKr, ViewKind::kText},
                                         KeysCase{SourceEncoding::kUtf8, ViewKind::kText}));

// The page view marks every match on the page, even one that begins on its last cell
// and runs on past it, in a paragraph of the most units a page can hold.
std::deque<TypedKey> marking_keys;
const PageTextRows* marked_page = nullptr;

uint16_t marking_wait_key() {
  if (marking_keys.empty()) {
    static PageTextRows shown;
    shown = *display_page_text();
    marked_page = &shown;
    return kBiosEsc;
  }
  const TypedKey key = marking_keys.front();
  marking_keys.pop_front();
  bios_set_typed_character(key.character);
  return key.word;
}

bool inverted(const PageTextRows& page, int line, int unit) { return page.lines[line].units[unit].inverted; }

TEST(SearchMarks, AMatchThatBeginsOnThePagesLastCellShowsInverted) {
  use_recognisable_fonts();
  const Settings saved = settings;
  settings.keymap = Keymap::kExtended;
  settings.view = ViewKind::kPage;
  DisplayBackend backend = hanread_test::keys_only_backend(marking_wait_key);
  backend.reads_page_text = true;
  display_use_backend(&backend);
  recent_list = static_cast<RecentList*>(std::calloc(1, sizeof(RecentList)));
  const int cells = screen_geometry.width / kLayout.two_byte_advance;
  const int lines = screen_geometry.height / kLayout.line_pitch;
  const char* const syllables[] = {"나", "다", "라", "마", "바", "사", "아", "자", "차", "카", "타", "파", "하"};
  std::string query;  // longer than any line, shorter than the longest query
  for (int i = 0; i < 40; ++i) query += syllables[i % std::size(syllables)];
  // The query on the page's first cell and on its last.
  std::string paragraph = query;
  for (int i = 40; i < cells * lines - 1; ++i) paragraph += "가";
  const std::string text = "x\n" + paragraph + query + "가가\n";
  for (const SourceEncoding encoding : {SourceEncoding::kEucKr, SourceEncoding::kUtf8}) {
    SCOPED_TRACE(encoding == SourceEncoding::kUtf8 ? "UTF-8" : "EUC-KR");
    const Transcoding reference = transcode_reference(utf8_characters(text), encoding, false);
    marking_keys = keys_typing(query);
    marked_page = nullptr;
    char path[] = "/tmp/hanread-search-marks-XXXXXX";
    close(mkstemp(path));
    hanread_test::run_page_loop(path, reference.source, 0, setting_of(encoding));
    std::remove(path);
    ASSERT_NE(marked_page, nullptr);
    const int last_line = lines - 1;
    ASSERT_EQ(marked_page->lines[last_line].count, cells);
    EXPECT_TRUE(inverted(*marked_page, 0, 0));
    EXPECT_TRUE(inverted(*marked_page, last_line, cells - 1));
    EXPECT_FALSE(inverted(*marked_page, last_line, cells - 2));
  }
  std::free(recent_list);
  recent_list = nullptr;
  display_use_backend(nullptr);
  settings = saved;
}

}  // namespace
