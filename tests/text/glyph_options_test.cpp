// The glyph settings change the picture only inside the cells of the units they are
// about, and there they draw that code's glyph of ksx1001.fnt; everything else on the
// page stays as the default draws it.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "font/font.h"
#include "font/hanja.h"
#include "platform/frame_buffer.h"
#include "platform/settings.h"
#include "text/render.h"
#include "text_test_support.h"

namespace {

constexpr int kNoiseSeed = 14;
constexpr int kRandomDocuments = 40;
constexpr std::size_t kRandomDocumentSize = 1500;

// Every cell inked at random, the bits past the glyph's width too, so that a glyph taken
// from the wrong cell or drawn past its width shows.
std::vector<uint8_t> noise_font() {
  std::mt19937 rng(kNoiseSeed);
  std::vector<uint8_t> font(kKsxFontSize);
  for (uint8_t& byte : font) byte = static_cast<uint8_t>(rng());
  return font;
}

using Frame = std::vector<bool>;

Frame render(const std::string& document) {
  std::memset(frame_buffer, 0, sizeof frame_buffer);
  const HeapText text = heap_text(document);
  render_page(0, 0, kPageHeight, text.begin(), text.end());
  Frame frame(kScreenWidth * kScreenHeight);
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) frame[y * kScreenWidth + x] = screen_pixel(x, y);
  }
  return frame;
}

bool in_ks_range(uint8_t byte) { return byte >= 0xA1 && byte <= 0xFE; }

// The ksx1001.fnt cell that a unit shows under the current settings, or -1 when it
// shows what it shows by default.
int changed_cell(uint8_t lead, uint8_t trail) {
  const int16_t hanja = hanja_index(lead, trail);
  if (hanja >= 0) {
    return settings.hanja == HanjaGlyphs::kGlyph ? (0xCA - 0xA1) * 94 + hanja : -1;
  }
  const bool symbol = kor_glyph(lead, trail) == nullptr && in_ks_range(lead) && in_ks_range(trail) &&
                      !(lead == 0xA1 && trail == 0xA1);
  return symbol && settings.symbols == SymbolGlyphs::kDrawn ? (lead - 0xA1) * 94 + (trail - 0xA1) : -1;
}

struct ChangedCell {
  int x;
  int y;
  int cell;
};

std::vector<ChangedCell> changed_cells(const std::string& document) {
  const HeapText text = heap_text(document);
  const std::vector<LaidOutLine> lines = lay_out(text.begin(), text.end());
  std::vector<ChangedCell> cells;
  for (std::size_t line = 0; line < lines.size() && line < static_cast<std::size_t>(kLinesPerPage); ++line) {
    const std::string& units = lines[line].units;
    std::size_t unit = 0;
    for (const int16_t x : lines[line].cell_x) {
      const auto lead = static_cast<uint8_t>(units[unit]);
      const bool two_byte = lead >= 0x80 && unit + 1 < units.size() && static_cast<uint8_t>(units[unit + 1]) >= 0x80;
      if (two_byte) {
        const int cell = changed_cell(lead, static_cast<uint8_t>(units[unit + 1]));
        if (cell >= 0) cells.push_back({x, static_cast<int>(line) * kLayout.line_pitch, cell});
      }
      unit += two_byte ? 2 : 1;
    }
  }
  return cells;
}

bool ksx_pixel(int cell, int column, int row) {
  const uint8_t* glyph = ksx_font + cell * kKorGlyphBytes + row * kKorRowBytes;
  return (glyph[column / 8] >> (7 - column % 8)) & 1;
}

struct GlyphSettings {
  const char* name;
  SymbolGlyphs symbols;
  HanjaGlyphs hanja;
};

const GlyphSettings kGlyphSettings[] = {
    {"HANREAD_SYMBOLS=drawn", SymbolGlyphs::kDrawn, HanjaGlyphs::kReading},
    {"HANREAD_HANJA=glyph", SymbolGlyphs::kBlank, HanjaGlyphs::kGlyph},
    {"both", SymbolGlyphs::kDrawn, HanjaGlyphs::kGlyph},
};

class GlyphOptions : public testing::Test {
 protected:
  void SetUp() override {
    use_recognisable_fonts();
    ksx_font = ksx.data();
  }
  void TearDown() override {
    ksx_font = nullptr;
    use_settings(SymbolGlyphs::kBlank, HanjaGlyphs::kReading);
  }
  static void use_settings(SymbolGlyphs symbols, HanjaGlyphs hanja) {
    settings.symbols = symbols;
    settings.hanja = hanja;
  }

  // Under each setting, the frame is the default one but for the cells of the units
  // concerned, which show their own glyph of ksx1001.fnt and nothing else.
  void expect_changes_only_in_their_cells(const std::string& document) {
    use_settings(SymbolGlyphs::kBlank, HanjaGlyphs::kReading);
    const Frame standard = render(document);
    for (const GlyphSettings& glyph_settings : kGlyphSettings) {
      SCOPED_TRACE(glyph_settings.name);
      use_settings(glyph_settings.symbols, glyph_settings.hanja);
      Frame expected = standard;
      for (const ChangedCell& changed : changed_cells(document)) {
        for (int row = 0; row < kLayout.cell_height; ++row) {
          for (int column = 0; column < kLayout.two_byte_box_width; ++column) {
            const int scale = kLayout.glyph_scale;
            expected[(changed.y + row) * kScreenWidth + changed.x + column] =
                ksx_pixel(changed.cell, column / scale, row / scale);
          }
        }
      }
      const Frame actual = render(document);
      for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
          ASSERT_EQ(actual[y * kScreenWidth + x], expected[y * kScreenWidth + x]) << "pixel " << x << ", " << y;
        }
      }
    }
  }

  std::vector<uint8_t> ksx = noise_font();
};

// “가” … 「한」 ① ㈜ ㄱㅏ ─ α А ぁ, three Hanja, the ideographic space, an empty cell
// of the code, a pair outside it and ASCII; then a line of ○가伽 that wraps.
const std::string kMixedDocument =
    "\xA1\xB0\xB0\xA1\xA1\xB1 \xA1\xA6 \xA1\xB8\xC7\xD1\xA1\xB9 \xA8\xE7 \xA2\xDF \xA4\xA1\xA4\xBF "
    "\xA6\xA1 \xA5\xE1 \xAC\xA1 \xAA\xA1 \xCA\xA1\xFD\xFE\xF9\xFE \xA1\xA1 \xA2\xE9 \xA1\xFF AB\r\n" +
    repeat("\xA1\xDB\xB0\xA1\xCA\xA1", 30);

TEST_F(GlyphOptions, ChangeOnlyTheCellsOfTheirUnits) {
  const std::vector<ChangedCell> cells = [&] {
    use_settings(SymbolGlyphs::kDrawn, HanjaGlyphs::kGlyph);
    return changed_cells(kMixedDocument);
  }();
  ASSERT_GT(cells.size(), 60u);
  expect_changes_only_in_their_cells(kMixedDocument);
}

// The same rule for documents of every kind of byte, lone high bytes and pairs
// outside the code included.
TEST_F(GlyphOptions, ChangeOnlyTheCellsOfTheirUnitsInAnyDocument) {
  for (int seed = 1; seed <= kRandomDocuments; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    expect_changes_only_in_their_cells(random_document(static_cast<uint32_t>(seed), kRandomDocumentSize, 0));
    if (HasFatalFailure()) return;
  }
}

struct UnitCase {
  const char* what;
  uint8_t lead;
  uint8_t trail;
  SymbolGlyphs symbols;
  HanjaGlyphs hanja;
  int cell;  // -1: the default glyph
};

// Which glyph a unit gets: the lookup the renderer asks.
TEST_F(GlyphOptions, TwoByteGlyphFollowsTheSettings) {
  constexpr auto kBlank = SymbolGlyphs::kBlank;
  constexpr auto kDrawn = SymbolGlyphs::kDrawn;
  constexpr auto kReading = HanjaGlyphs::kReading;
  constexpr auto kGlyph = HanjaGlyphs::kGlyph;
  const UnitCase cases[] = {
      {"a symbol, drawn", 0xA1, 0xB0, kDrawn, kReading, 15},
      {"the last cell of the code, drawn", 0xFE, 0xFE, kDrawn, kReading, 94 * 94 - 1},
      {"the ideographic space stays blank", 0xA1, 0xA1, kDrawn, kGlyph, -1},
      {"a pair outside the code stays blank", 0xA1, 0xFF, kDrawn, kGlyph, -1},
      {"a symbol by default", 0xA1, 0xB0, kBlank, kGlyph, -1},
      {"a Hanja as itself", 0xCA, 0xA1, kBlank, kGlyph, (0xCA - 0xA1) * 94},
      {"the last Hanja as itself", 0xFD, 0xFE, kDrawn, kGlyph, (0xFD - 0xA1) * 94 + 93},
      {"a stray trail byte lands on the next row's first Hanja", 0xC9, 0xFF, kBlank, kGlyph, (0xCA - 0xA1) * 94},
      {"a Hanja by its reading", 0xCA, 0xA1, kDrawn, kReading, -1},
      {"a syllable under both", 0xB0, 0xA1, kDrawn, kGlyph, -1},
  };
  for (const UnitCase& c : cases) {
    SCOPED_TRACE(c.what);
    use_settings(SymbolGlyphs::kBlank, HanjaGlyphs::kReading);
    const uint8_t* standard = two_byte_glyph(c.lead, c.trail);
    use_settings(c.symbols, c.hanja);
    EXPECT_EQ(two_byte_glyph(c.lead, c.trail), c.cell < 0 ? standard : ksx_font + c.cell * kKorGlyphBytes);
  }
}

}  // namespace
