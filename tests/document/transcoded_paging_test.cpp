// A document in any encoding pages exactly as its KS C 5601 conversion: the real page
// loop runs on the source file with random keys, and at every key read the screen must
// show the page that the loop's rules give on the converted text, and the position
// shown and stored must be the source offset of the character where that page begins.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "app/hanread.h"
#include "app/view.h"
#include "bookmark/bookmark.h"
#include "document/document.h"
#include "korean_text.h"
#include "opened_document.h"
#include "platform/bios.h"
#include "platform/display.h"
#include "platform/settings.h"
#include "tests/text/page_loop_support.h"
#include "tests/text/text_test_support.h"
#include "text/layout.h"
#include "text/page_finder.h"
#include "text/render.h"

namespace {

// The page loop's rules played on the converted text, in step with the real loop.
struct Lockstep {
  const Transcoding* reference;
  std::mt19937 rng;
  std::vector<uint16_t> script;  // keys to give first, then random ones
  int keys_left;
  uint16_t last_key = 0;
  bool first_page = true;
  int32_t at = 0;          // where the page on screen begins in the converted text
  int32_t window_end = 0;  // and where its window ends
  int16_t used = 0;
  int pages_checked = 0;
  int pages_inside_a_code = 0;
};

Lockstep* run = nullptr;

int32_t text_size() { return static_cast<int32_t>(run->reference->text.size()); }

HeapText text_between(int32_t from, int32_t to) {
  return heap_text(std::string_view(run->reference->text).substr(static_cast<std::size_t>(from),
                                                                 static_cast<std::size_t>(to - from)));
}

// The converted text's page after the last key.
void play_last_key() {
  const int32_t size = text_size();
  if (run->first_page) {
    run->first_page = false;
  } else if (run->last_key == kBiosKeyDown || run->last_key == kBiosKeySpace) {
    if (run->at + run->used >= size) return;
    run->at += run->used;
  } else if (run->last_key == kBiosKeyUp || run->last_key == kBiosKeyEnd) {
    // End shows the page that ends where the text does, as Up from there would.
    const int32_t until = run->last_key == kBiosKeyEnd ? size : run->at;
    if (until == 0 || (run->last_key == kBiosKeyUp && run->at == 0)) return;
    const int32_t start = std::max(0, until - kTextWindowSize);
    const HeapText window = text_between(start, until);
    run->window_end = until;
    run->at = start + static_cast<int32_t>(find_previous_page(0, window.begin(), window.end(), kLinesPerPage) -
                                           window.begin());
    return;
  } else if (run->last_key == kBiosKeyHome) {
    run->at = 0;
  } else {
    return;
  }
  run->window_end = std::min(size, run->at + kTextWindowSize);
}

// The loop's frame must be the converted text's page.
void check_screen() {
  EXPECT_TRUE(loop_frame_shows_page(text_between(run->at, run->window_end), &run->used))
      << "page at " << run->at << " of the converted text";
}

int32_t source_position(const Transcoding& reference, int32_t at) {
  return at == 0 ? 0 : reference.places[static_cast<std::size_t>(at)].source;
}

int32_t source_position(int32_t at) { return source_position(*run->reference, at); }

uint16_t next_key() {
  if (run->keys_left-- <= 0) return kBiosKeyEsc;
  if (!run->script.empty()) {
    const uint16_t key = run->script.front();
    run->script.erase(run->script.begin());
    return key;
  }
  const unsigned roll = run->rng() % 100;
  if (roll < 50) return kBiosKeyDown;
  if (roll < 55) return kBiosKeySpace;
  if (roll < 83) return kBiosKeyUp;
  if (roll < 88) return kBiosKeyHome;
  return roll < 94 ? kBiosKeyEnd : kBiosKeyTab;
}

uint16_t lockstep_wait_key() {
  play_last_key();
  check_screen();
  EXPECT_EQ(viewer.position, source_position(run->at)) << "page at " << run->at << " of the converted text";
  EXPECT_EQ(recent_list->slots[0].position, viewer.position);
  ++run->pages_checked;
  if (run->at > 0 && run->reference->places[static_cast<std::size_t>(run->at)].skip > 0) ++run->pages_inside_a_code;
  run->last_key = next_key();
  return run->last_key;
}

int no_error() { return 0; }
void nothing() {}
void present_nothing(const uint8_t*) {}
const DisplayBackend kLockstepBackend = {"lockstep", no_error, no_error, nothing, present_nothing, lockstep_wait_key,
                                         nullptr};

struct PagingCase {
  const char* name;
  SourceEncoding encoding;
  bool bom;
  DocumentEncoding setting;
};

const PagingCase kCases[] = {
    {"Utf8", SourceEncoding::kUtf8, false, DocumentEncoding::kUtf8},
    {"Utf8WithMark", SourceEncoding::kUtf8, true, DocumentEncoding::kAuto},
    {"Utf16LeWithMark", SourceEncoding::kUtf16Le, true, DocumentEncoding::kAuto},
    {"Utf16Be", SourceEncoding::kUtf16Be, false, DocumentEncoding::kUtf16Be},
    {"Cp949", SourceEncoding::kCp949, false, DocumentEncoding::kCp949},
    {"EucKr", SourceEncoding::kEucKr, false, DocumentEncoding::kEucKr},
};

class TranscodedPaging : public testing::Test {
 protected:
  void SetUp() override {
    use_recognisable_fonts();
    settings.keymap = Keymap::kExtended;
    display_use_backend(&kLockstepBackend);
    recent_list = static_cast<RecentList*>(std::calloc(1, sizeof(RecentList)));
    path_ = std::filesystem::temp_directory_path() / ("hanread-paging-" + std::to_string(getpid()) + ".txt");
  }
  void TearDown() override {
    settings.keymap = Keymap::kClassic;
    std::free(recent_list);
    recent_list = nullptr;
    display_use_backend(nullptr);
    std::filesystem::remove(path_);
  }

  // Pages through the source from the character at start_at of the converted text.
  Lockstep page(const Transcoding& reference, DocumentEncoding setting, int32_t start_at, uint32_t seed, int keys,
                std::vector<uint16_t> script = {}) {
    Lockstep state{&reference, std::mt19937(seed), std::move(script), keys};
    state.at = start_at;
    run = &state;
    hanread_test::run_page_loop(path_, reference.source, source_position(start_at), setting);
    run = nullptr;
    return state;
  }

  std::filesystem::path path_;
};

// A character start of the converted text, as a bookmark would hold it.
int32_t random_character_start(const Transcoding& reference, std::mt19937& rng) {
  if (reference.text.empty()) return 0;
  int32_t at = std::uniform_int_distribution<int32_t>(0, static_cast<int32_t>(reference.text.size()) - 1)(rng);
  while (at > 0 && reference.places[static_cast<std::size_t>(at)].skip > 0) --at;
  return at;
}

TEST_F(TranscodedPaging, FramesAndPositionsAreThoseOfTheConvertedText) {
  const std::size_t lengths[] = {0, 40, 900, 2500, 9000};
  for (const PagingCase& c : kCases) {
    for (uint32_t seed = 1; seed <= 10; ++seed) {
      SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
      const Transcoding reference =
          transcode_reference(random_korean_text(seed, lengths[seed % std::size(lengths)], c.encoding), c.encoding, c.bom);
      std::mt19937 rng(seed);
      const int32_t start = seed % 3 == 0 ? random_character_start(reference, rng) : 0;
      const Lockstep state = page(reference, c.setting, start, seed, 150);
      EXPECT_GT(state.pages_checked, 0);
      if (HasFailure()) return;
    }
  }
}

// End, then Down, which has nowhere to go: the last page stays, its place is kept, and
// the document reopens there.
TEST_F(TranscodedPaging, DownAfterEndStaysOnTheLastPageAndReopensThere) {
  for (const PagingCase& c : kCases) {
    for (uint32_t seed = 1; seed <= 3; ++seed) {
      SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
      const Transcoding reference =
          transcode_reference(random_korean_text(seed, 2500 * seed, c.encoding), c.encoding, c.bom);
      const Lockstep ended = page(reference, c.setting, 0, seed, 3, {kBiosKeyEnd, kBiosKeyDown, kBiosKeyDown});
      EXPECT_EQ(ended.pages_checked, 4);
      EXPECT_EQ(viewer.position, source_position(reference, ended.at));
      // A last page that begins inside a two-byte code reopens at that character.
      int32_t character = ended.at;
      while (character > 0 && reference.places[static_cast<std::size_t>(character)].skip > 0) --character;
      const Lockstep reopened = page(reference, c.setting, character, seed, 1);
      EXPECT_EQ(reopened.pages_checked, 2);
      if (HasFailure()) return;
    }
  }
}

// After going back over 2,000 bytes the window may begin inside a two-byte code, and
// the page found there too: here the syllables before the letter lie at even offsets
// of the converted text, and windows that end after it begin at odd ones. Going back
// from past the letter, transcoding begins far inside the first run of syllables,
// where a CP949 character start must be found without decoding from the start: the
// nearest sure one is after the letter y, thousands of bytes back.
TEST_F(TranscodedPaging, PagesThatBeginInsideATwoByteCode) {
  std::vector<TextCharacter> characters;
  for (int i = 0; i < 8000; ++i) {
    characters.push_back(TextCharacter{i == 5000 ? "x" : i == 1000 ? "y" : "\xEA\xB0\x80", false});
  }
  for (const PagingCase& c : kCases) {
    if (c.encoding == SourceEncoding::kEucKr) continue;  // read as it is: there is no code to begin inside
    SCOPED_TRACE(c.name);
    const Transcoding reference = transcode_reference(characters, c.encoding, c.bom);
    // Down to a page a little past the letter, then back and forth.
    const int pages_to_the_letter = 10600 / (kLinesPerPage * kSyllablesPerLine * 2) + 1;
    std::vector<uint16_t> script(static_cast<std::size_t>(pages_to_the_letter), kBiosKeyDown);
    for (int i = 0; i < 6; ++i) {
      script.push_back(kBiosKeyUp);
      script.push_back(kBiosKeyDown);
      script.push_back(kBiosKeyUp);
    }
    const Lockstep state = page(reference, c.setting, 0, 1, 400, script);
    EXPECT_GT(state.pages_inside_a_code, 0);
  }
}

// A CP949 document of Hangul alone, no ASCII byte in it, longer than the stretches in
// which character starts are kept: Up, End and reopening still show the converted
// text's pages, from the starts passed once the text has been passed.
TEST_F(TranscodedPaging, Cp949WithoutAsciiPagesBackFromTheStartsPassed) {
  // 한, 글, 가, 나: every byte of their codes may lead a pair and trail one.
  const char* const syllables[] = {"\xED\x95\x9C", "\xEA\xB8\x80", "\xEA\xB0\x80", "\xEB\x82\x98"};
  std::vector<TextCharacter> characters;
  for (int i = 0; i < 150000; ++i) characters.push_back(TextCharacter{syllables[i * 7 % 11 % 4], false});
  const Transcoding reference = transcode_reference(characters, SourceEncoding::kCp949, false);
  std::vector<uint16_t> script = {kBiosKeyEnd};
  for (int i = 0; i < 40; ++i) script.push_back(i % 5 == 4 ? kBiosKeyDown : kBiosKeyUp);
  script.push_back(kBiosKeyHome);
  for (int i = 0; i < 20; ++i) script.push_back(kBiosKeyDown);
  script.push_back(kBiosKeyUp);
  const Lockstep state = page(reference, DocumentEncoding::kCp949, 0, 3, 80, script);
  EXPECT_EQ(state.pages_checked, 81);
  std::mt19937 rng(5);
  page(reference, DocumentEncoding::kCp949, random_character_start(reference, rng), 5, 30, {kBiosKeyUp, kBiosKeyUp});
}

// CP949 without ASCII, each document longer than the distance a character start is
// looked for, so that End, Up and opening at a place deep inside find their starts
// before any text around them has been passed. End then Up shows the pages that paging
// from the start gives, and Down then Up the same page.
TEST_F(TranscodedPaging, Cp949WithoutAsciiPagesAsFromTheStartRightAfterOpening) {
  const NoAsciiCp949 kinds[] = {{0, false, true}, {0, true, true}, {20000, true, false}, {40000, false, false}};
  for (uint32_t seed = 1; seed <= std::size(kinds); ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const Transcoding reference = transcode_reference(random_cp949_text_without_ascii(seed, 100000, kinds[seed - 1]),
                                                      SourceEncoding::kCp949, false);
    std::vector<uint16_t> script = {kBiosKeyEnd};
    for (int i = 0; i < 30; ++i) script.push_back(i % 3 == 2 ? kBiosKeyDown : kBiosKeyUp);
    page(reference, DocumentEncoding::kCp949, 0, seed, 120, script);
    std::mt19937 rng(seed);
    page(reference, DocumentEncoding::kCp949, random_character_start(reference, rng), seed, 40,
         {kBiosKeyUp, kBiosKeyUp, kBiosKeyDown, kBiosKeyUp, kBiosKeyUp});
    if (HasFailure()) return;
  }
}

// Where a paragraph of the converted text that holds offset begins: after the last CR
// or LF before it that ends a line (a CR right before an LF does not).
std::size_t paragraph_start(const std::string& text, std::size_t offset) {
  for (std::size_t p = offset; p > 0; --p) {
    const char c = text[p - 1];
    if (c == '\n' || (c == '\r' && text[p] != '\n')) return p;
  }
  return 0;
}

// The page view's line that holds a byte begins where its paragraph, laid out line by
// line from its start, says, wherever that start lies within a window before the byte;
// the bytes right after a line's end among them.
TEST_F(TranscodedPaging, TheLineThatHoldsAByteIsLaidOutFromItsParagraphsStart) {
  hanread_test::OpenedDocument opened;
  for (const PagingCase& c : kCases) {
    for (uint32_t seed = 1; seed <= 4; ++seed) {
      SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
      const Transcoding reference = transcode_reference(random_korean_text(seed, 6000, c.encoding), c.encoding, c.bom);
      opened.open(reference.source, c.setting);
      const HeapText text = heap_text(reference.text);
      int checked = 0;
      for (std::size_t offset = 0; offset < reference.text.size(); ++offset) {
        const bool after_break = offset > 0 && (text.begin()[offset - 1] == '\n' || text.begin()[offset - 1] == '\r');
        if (reference.places[offset].skip != 0 || (offset % 11 != 0 && !after_break)) continue;
        const std::size_t start = paragraph_start(reference.text, offset);
        if (offset - start > static_cast<std::size_t>(kTextWindowSize)) continue;
        std::size_t line = start;
        for (;;) {
          const uint8_t* at = text.begin() + line;
          const std::size_t next = line + static_cast<std::size_t>(lay_out_page(0, 0, kLayout.line_pitch, at, text.end(), [](const PlacedUnit&) {}));
          if (next > offset || next == line) break;
          line = next;
        }
        const TextPlace expected = line == 0 ? TextPlace{0, 0} : reference.places[line];
        const TextPlace found = view_line_holding(page_view(), reference.places[offset].source);
        ASSERT_EQ(found.source, expected.source) << "the line that holds byte " << offset;
        ASSERT_EQ(found.skip, expected.skip) << "the line that holds byte " << offset;
        ++checked;
      }
      EXPECT_GT(checked, 100);
    }
  }
}

// The page shown at the line that holds a byte is the converted text's page from that
// line, and ends where it does, whether or not a window was read in between.
TEST_F(TranscodedPaging, ThePageAtTheLineThatHoldsAByteIsTheTextsPageFromThere) {
  hanread_test::OpenedDocument opened;
  viewer.page_height = kPageHeight;
  viewer.lines_per_page = kLinesPerPage;
  for (const PagingCase& c : kCases) {
    for (uint32_t seed = 1; seed <= 2; ++seed) {
      SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
      const Transcoding reference = transcode_reference(random_korean_text(seed, 6000, c.encoding), c.encoding, c.bom);
      opened.open(reference.source, c.setting);
      const auto size = static_cast<int32_t>(reference.text.size());
      for (int32_t offset = 0; offset < size; offset += 97) {
        if (reference.places[static_cast<std::size_t>(offset)].skip != 0) continue;
        const TextPlace line = view_line_holding(page_view(), reference.places[static_cast<std::size_t>(offset)].source);
        if (offset % 2 == 1) page_view()->line_after(TextPlace{0, 0});
        clear_screen(0);
        const ShownPage page = page_view()->show_at(line);
        int32_t at = 0;
        while (at < size && document_place_before(reference.places[static_cast<std::size_t>(at)], line)) ++at;
        const HeapText window = heap_text(std::string_view(reference.text).substr(
            static_cast<std::size_t>(at), static_cast<std::size_t>(std::min<int32_t>(size - at, kTextWindowSize))));
        int16_t used = 0;
        ASSERT_TRUE(loop_frame_shows_page(window, &used)) << "the page at the line that holds byte " << offset;
        const int32_t end = at + used;
        ASSERT_EQ(page.text_after, end < size) << "byte " << offset;
        if (end < size) {
          ASSERT_EQ(page.end.source, reference.places[static_cast<std::size_t>(end)].source) << "byte " << offset;
          ASSERT_EQ(page.end.skip, reference.places[static_cast<std::size_t>(end)].skip) << "byte " << offset;
        }
      }
    }
  }
}

// A real document that nobody here wrote: Vim's Korean tutor, in UTF-8, and written
// again in the other encodings.
TEST_F(TranscodedPaging, VimsKoreanTutorInEveryEncoding) {
  std::string tutor;
  for (const auto& entry : std::filesystem::directory_iterator("/usr/share/vim")) {
    const std::filesystem::path path = entry.path() / "tutor" / "tutor.ko.utf-8";
    if (std::filesystem::exists(path)) tutor = path;
  }
  ASSERT_FALSE(tutor.empty()) << "vim-runtime's tutor.ko.utf-8 is missing";
  std::FILE* file = std::fopen(tutor.c_str(), "rb");
  std::string utf8;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) utf8.append(buffer, got);
  std::fclose(file);
  const std::vector<TextCharacter> characters = utf8_characters(utf8);
  for (const PagingCase& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string ignored;
    if (!convert(utf8, iconv_name(c.encoding), &ignored)) continue;  // EUC-KR lacks some of its characters
    const Transcoding reference = transcode_reference(characters, c.encoding, c.bom);
    std::mt19937 rng(7);
    const Lockstep state = page(reference, c.encoding == SourceEncoding::kUtf8 ? DocumentEncoding::kAuto : c.setting,
                                random_character_start(reference, rng), 7, 400);
    EXPECT_GT(state.pages_checked, 100);
  }
}

}  // namespace
