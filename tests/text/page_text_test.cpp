// The page as text: each unit shows what its glyph shows, and the text's lines are
// exactly the lines the frame draws, for every document.
#include "text/frame_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "font/cp437.h"
#include "platform/frame_buffer.h"
#include "platform/display.h"
#include "platform/settings.h"
#include "platform/snapshot.h"
#include "support/wide_placeholder.h"
#include "tests/common/ks_text.h"
#include "text/render.h"
#include "text_test_support.h"

namespace {

constexpr std::size_t kWindowSize = 2000;
constexpr int kDocuments = 40;
constexpr std::size_t kDocumentSize = 8000;

struct UnitCase {
  const char* name;
  const char* bytes;
  SymbolGlyphs symbols;
  HanjaGlyphs hanja;
  uint32_t character;
};

const UnitCase kUnitCases[] = {
    {"HangulItself", "\xB0\xA1", SymbolGlyphs::kBlank, HanjaGlyphs::kReading, 0xAC00},
    {"LastHangul", "\xC8\xFE", SymbolGlyphs::kBlank, HanjaGlyphs::kReading, 0xD79D},
    {"HanjaAsItsReading", "\xCA\xA1", SymbolGlyphs::kBlank, HanjaGlyphs::kReading, 0xAC00},
    {"HanjaAsItself", "\xCA\xA1", SymbolGlyphs::kBlank, HanjaGlyphs::kGlyph, 0x4F3D},
    {"SymbolAsAGap", "\xA1\xD8", SymbolGlyphs::kBlank, HanjaGlyphs::kReading, 0},
    {"SymbolDrawn", "\xA1\xD8", SymbolGlyphs::kDrawn, HanjaGlyphs::kReading, 0x203B},
    // A trail byte below the Hangul rows lands on the row before, as the glyph does.
    {"StrayTrailByte", "\xB1\x80", SymbolGlyphs::kBlank, HanjaGlyphs::kReading, 0xACAA},
    // So does one past a Hanja row's end: the glyph drawn is the next row's first Hanja.
    {"StrayTrailByteOfAHanja", "\xC9\xFF", SymbolGlyphs::kBlank, HanjaGlyphs::kGlyph, 0x4F3D},
    {"NoCharacterAtAll", "\xFF\xFF", SymbolGlyphs::kDrawn, HanjaGlyphs::kReading, 0},
};

class PageTextUnits : public ::testing::TestWithParam<UnitCase> {
 protected:
  void TearDown() override { settings = Settings{}; }
};

TEST_P(PageTextUnits, ShowWhatTheirGlyphShows) {
  const UnitCase& c = GetParam();
  settings.symbols = c.symbols;
  settings.hanja = c.hanja;
  const PageTextUnit unit = page_text_unit(reinterpret_cast<const uint8_t*>(c.bytes), 2);
  EXPECT_EQ(unit.character, c.character) << std::hex << unit.character;
  EXPECT_EQ(unit.cells, 2);
}

INSTANTIATE_TEST_SUITE_P(Codes, PageTextUnits, ::testing::ValuesIn(kUnitCases),
                         [](const ::testing::TestParamInfo<UnitCase>& info) { return std::string(info.param.name); });

// The same codes met again after the settings changed, in one run, in both orders (a code's
// character is kept once looked up).
TEST(PageTextUnits, FollowTheSettingsWhenTheyChange) {
  std::vector<UnitCase> cases(std::begin(kUnitCases), std::end(kUnitCases));
  for (int round = 0; round < 2; ++round) {
    for (const UnitCase& c : cases) {
      settings.symbols = c.symbols;
      settings.hanja = c.hanja;
      EXPECT_EQ(page_text_unit(reinterpret_cast<const uint8_t*>(c.bytes), 2).character, c.character) << c.name;
    }
    std::reverse(cases.begin(), cases.end());
  }
  settings = Settings{};
}

// The box stands for a character the document's encoding has and KS X 1001 lacks; in a
// KS C 5601 document the same code is a gap like any other unassigned one.
TEST(PageTextUnits, TheWidePlaceholderIsABoxOnlyInATranscodedDocument) {
  const uint8_t code[] = {kWidePlaceholderLead, kWidePlaceholderTrail};
  EXPECT_EQ(page_text_unit(code, 2).character, 0u);
  wide_placeholder_set_shown(true);
  const PageTextUnit unit = page_text_unit(code, 2);
  wide_placeholder_set_shown(false);
  EXPECT_EQ(unit.character, 0x25A1u);
  EXPECT_EQ(unit.cells, 2);
}

TEST(PageTextUnits, OneByteShowsTheSingleByteFontsGlyph) {
  const struct {
    uint8_t byte;
    uint32_t character;
  } cases[] = {{'A', 'A'}, {'~', '~'}, {0xB0, 0x2591}, {0x01, 0x263A}, {'\t', 0x25CB}, {0x7F, 0x2302}};
  for (const auto& c : cases) {
    const PageTextUnit unit = page_text_unit(&c.byte, 1);
    EXPECT_EQ(unit.character, c.character) << std::hex << int{c.byte};
    EXPECT_EQ(unit.cells, 1);
  }
}

// What a glyph read back from the screen stands for: a KS C 5601 code through glibc,
// a byte through the single-byte font's code page, a blank cell as nothing.
uint32_t character_of_glyph(const std::string& glyph) {
  if (glyph == kBlankCell) return 0;
  if (glyph.size() == 1) return static_cast<uint32_t>(cp437_to_unicode[static_cast<uint8_t>(glyph[0])]);
  return hanread_test::ks_code_point(static_cast<uint8_t>(glyph[0]), static_cast<uint8_t>(glyph[1]));
}

// The glyphs of one line read back from the screen (one-byte codes, two-byte codes and
// blank cells), split where the text's units say: a one-byte glyph from 0x80 up looks
// like the lead byte of a two-byte one.
std::vector<std::string> glyphs_of(const std::string& line, const PageTextLine& units) {
  std::vector<std::string> glyphs;
  for (std::size_t i = 0, k = 0; i < line.size(); ++k) {
    const bool blank = line.compare(i, std::strlen(kBlankCell), kBlankCell) == 0;
    const bool narrow = k < units.count && units.units[k].cells == 1;
    const std::size_t size = blank ? std::strlen(kBlankCell) : narrow ? 1 : 2;
    glyphs.push_back(line.substr(i, size));
    i += size;
  }
  return glyphs;
}

// The text of every page is the page drawn: the same lines, the same units in them,
// each showing the character of the glyph on the screen.
TEST(PageTextOnAnyDocument, IsWhatTheFrameShows) {
  use_recognisable_fonts();
  for (int seed = 1; seed <= kDocuments; ++seed) {
    const std::string document = random_document(static_cast<uint32_t>(seed) + 500, kDocumentSize, 0);
    std::mt19937 rng(static_cast<uint32_t>(seed));
    for (int i = 0; i < 20; ++i) {
      const std::size_t position = std::uniform_int_distribution<std::size_t>(0, document.size())(rng);
      const HeapText text = heap_text(std::string_view(document).substr(position, kWindowSize));
      std::memset(frame_buffer, 0, sizeof frame_buffer);
      render_page(0, 0, kPageHeight, text.begin(), text.end());
      const ScreenText screen = read_screen();
      ASSERT_TRUE(screen.clean);
      PageTextRows page{};
      lay_out_page_text(0, 0, kPageHeight, text.begin(), text.end(), &page);
      ASSERT_EQ(page.line_count, kLinesPerPage);
      ASSERT_EQ(page.columns, 2 * kSyllablesPerLine) << "as wide as a line of Hangul";
      for (int line = 0; line < page.line_count; ++line) {
        const PageTextLine& units = page.lines[line];
        const std::vector<std::string> glyphs = line < static_cast<int>(screen.lines.size())
                                                    ? glyphs_of(screen.lines[line], units)
                                                    : std::vector<std::string>{};
        // The screen reader cannot see blank cells at the end of a line.
        std::size_t shown = units.count;
        while (shown > glyphs.size() && units.units[shown - 1].character == 0) --shown;
        ASSERT_EQ(shown, glyphs.size()) << "seed " << seed << ", position " << position << ", line " << line;
        int cells = 0;
        for (int k = 0; k < units.count; ++k) {
          cells += units.units[k].cells;
          if (static_cast<std::size_t>(k) >= shown) continue;
          EXPECT_EQ(units.units[k].character, character_of_glyph(glyphs[k])) << "line " << line << ", unit " << k;
        }
        ASSERT_LE(cells, page.columns) << "a line fits the page's columns";
      }
    }
  }
}

}  // namespace

// Nobody sees the frame of a back-end that shows only text: the page is laid out, not
// drawn, unless snapshots are taken of it; a back-end that shows frames gets it drawn.
TEST(FrameSeen, APageIsDrawnOnlyWhereItsFrameIsSeen) {
  use_recognisable_fonts();
  const HeapText text = heap_text(std::string(300, 'a') + "\xC7\xD1\xB1\xDB");
  const int16_t used = render_page(0, 0, kPageHeight, text.begin(), text.end());
  auto frame_drawn = [&] {
    std::memset(frame_buffer, 0, sizeof frame_buffer);
    EXPECT_EQ(render_page_and_text(0, 0, kPageHeight, text.begin(), text.end()), used);
    return std::any_of(frame_buffer, frame_buffer + kFrameBufferSize, [](uint8_t byte) { return byte != 0; });
  };
  display_use_backend(none_display_backend());
  EXPECT_FALSE(frame_drawn());
  snapshot_set_directory(testing::TempDir());
  EXPECT_TRUE(frame_drawn());
  snapshot_set_directory("");
  static const DisplayBackend kShowsFrames = {"frames", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  display_use_backend(&kShowsFrames);
  EXPECT_TRUE(frame_drawn());
  display_use_backend(nullptr);
}
