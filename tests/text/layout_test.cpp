// Character stepping, the metrics of the build and the break and wrap rules.
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <random>

#include "text/layout.h"
#include "text_test_support.h"

namespace {

// Checks how a byte buffer is cut into one- and two-byte units, what the build's layout constants
// are, and where lines break and wrap. Texts pass through heap_text, and lay_out returns lines
// that carry their bytes and the x of their cells, which the tests compare with tables or with
// counts derived from kLayout. The last test feeds random texts to lay_out_page as well and holds
// its callback's placements against lay_out's lines. kNative selects the expected numbers where
// the two builds differ.
constexpr bool kNative = build_variant::kNativeSize;

TEST(LayoutMetrics, MatchTheBuildsTable) {
  struct Expected {
    int16_t scale, single_box, two_box, single_advance, two_advance, cell, pitch, page, lines;
  };
  // The numbers are written out instead of derived from kLayout, so a changed constant fails here.
  // Both builds share a page height of 196: 14 lines of pitch 14, or 7 lines of pitch 28.
  constexpr Expected expected = kNative ? Expected{1, 6, 10, 6, 10, 12, 14, 196, 14}
                                        : Expected{2, 12, 20, 12, 20, 24, 28, 196, 7};
  EXPECT_EQ(kLayout.glyph_scale, expected.scale);
  EXPECT_EQ(kLayout.single_byte_box_width, expected.single_box);
  EXPECT_EQ(kLayout.two_byte_box_width, expected.two_box);
  EXPECT_EQ(kLayout.single_byte_advance, expected.single_advance);
  EXPECT_EQ(kLayout.two_byte_advance, expected.two_advance);
  EXPECT_EQ(kLayout.cell_height, expected.cell);
  EXPECT_EQ(kLayout.line_pitch, expected.pitch);
  EXPECT_EQ(kPageHeight, expected.page);
  EXPECT_EQ(kLinesPerPage, expected.lines);
  // Letters leave a remainder and syllables do not: 106 * 6 and 53 * 12 are both 636, while 64 *
  // 10 and 32 * 20 are both 640.
  EXPECT_EQ(kLettersPerLine, kNative ? 106 : 53);
  EXPECT_EQ(kSyllablesPerLine, kNative ? 64 : 32);
}

struct StepCase {
  const char* name;
  std::string bytes;
  std::vector<int> sizes;  // the units met from the first byte, up to the end
};

void PrintTo(const StepCase& c, std::ostream* out) { *out << c.name; }

class NextCharUnit : public testing::TestWithParam<StepCase> {};

TEST_P(NextCharUnit, CutsTheBufferIntoUnits) {
  const HeapText text = heap_text(GetParam().bytes);
  std::vector<int> sizes;
  const uint8_t* p = text.begin();
  // An unchanged pointer is the stop signal, so p trails q by one unit and their distance is the
  // unit's size.
  for (const uint8_t* q = next_char_unit(p, text.end()); q != p; p = q, q = next_char_unit(p, text.end())) {
    sizes.push_back(static_cast<int>(q - p));
  }
  EXPECT_EQ(sizes, GetParam().sizes);
  // Stepping stops at the end only: a NUL before it is a unit.
  EXPECT_EQ(p, text.end());
}

// Pairs are taken greedily from the left: in B0 A1 C7 41 the first two bytes join, then C7 stands
// alone because 41 cannot follow it in a pair. Texts with a NUL inside pass an explicit length,
// since a std::string built from a plain literal would end at that NUL.
INSTANTIATE_TEST_SUITE_P(
    Units, NextCharUnit,
    testing::Values(StepCase{"OnlyTheNul", "", {}}, StepCase{"Ascii", "ab", {1, 1}},
                    StepCase{"Hangul", "\xB0\xA1", {2}},
                    StepCase{"HighByteBeforeAscii", "\xB0\x41", {1, 1}},
                    StepCase{"HighByteBeforeTheNul", "a\xB0", {1, 1}},
                    StepCase{"ThreeHighBytes", "\xB0\xA1\xC7\x41", {2, 1, 1}},
                    StepCase{"ThreeHighBytesThenHigh", "\xB0\xA1\xC7\xA1", {2, 2}},
                    StepCase{"ControlBytes", "\t\x0C\x1A\x1B", {1, 1, 1, 1}},
                    StepCase{"NulInside", std::string("a\0b", 3), {1, 1, 1}},
                    StepCase{"HighByteBeforeANul", std::string("\xB0\0", 2), {1, 1}},
                    StepCase{"NulBeforeAHighByte", std::string("\0\xB0\xA1", 3), {1, 2}}),
    [](const auto& info) { return info.param.name; });

// With an empty text begin and end are the same address, so the step must return its argument;
// moving on would read past the buffer and keep stepping loops from ending.
TEST(NextCharUnit, StaysOnTheNul) {
  const HeapText text = heap_text("");
  EXPECT_EQ(next_char_unit(text.begin(), text.end()), text.begin());
}

struct LinesCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

void PrintTo(const LinesCase& c, std::ostream* out) { *out << c.name; }

// Drops the cell positions, so that the expected lines of a break case hold for both builds'
// widths.
std::vector<std::string> units_of(const std::vector<LaidOutLine>& lines) {
  std::vector<std::string> units;
  for (const LaidOutLine& line : lines) {
    units.push_back(line.units);
  }
  return units;
}

class BreakRule : public testing::TestWithParam<LinesCase> {
 protected:
  void SetUp() override { use_screen(); }
};

TEST_P(BreakRule, BreaksLines) {
  const HeapText text = heap_text(GetParam().bytes);
  EXPECT_EQ(units_of(lay_out(text.begin(), text.end())), GetParam().lines);
}

// Only CR followed directly by LF counts as one break. In CR CR LF the first CR breaks alone and
// the other two pair up, which leaves one empty line between the texts. A break at the very end
// still opens an empty last line. After an exactly full line a break adds no empty line, because
// wrapping waits for the next unit.
INSTANTIATE_TEST_SUITE_P(
    Breaks, BreakRule,
    testing::Values(LinesCase{"CrLf", "PQ\r\nRS", {"PQ", "RS"}},
                    LinesCase{"Lf", "PQ\nRS", {"PQ", "RS"}},
                    LinesCase{"Cr", "PQ\rRS", {"PQ", "RS"}},
                    LinesCase{"LfCrIsTwoBreaks", "PQ\n\rRS", {"PQ", "", "RS"}},
                    LinesCase{"CrCrLfIsTwoBreaks", "PQ\r\r\nRS", {"PQ", "", "RS"}},
                    LinesCase{"CrBeforeTheNul", "PQ\r", {"PQ", ""}},
                    LinesCase{"LeadingBreak", "\nPQ", {"", "PQ"}},
                    LinesCase{"TabAndFormFeedAreCells", "P\tQ\x0CR", {"P\tQ\x0CR"}},
                    LinesCase{"BreakAfterAFullLine", std::string(kLettersPerLine, 'a') + "\r\nb",
                              {std::string(kLettersPerLine, 'a'), "b"}}),
    [](const auto& info) { return info.param.name; });

TEST(WrapRule, FullLinesOfLettersWrapAtTheNextOne) {
  use_screen();
  const HeapText text = heap_text(std::string(kLettersPerLine + 1, 'a'));
  const std::vector<LaidOutLine> lines = lay_out(text.begin(), text.end());
  ASSERT_EQ(lines.size(), 2u);
  // The last letter's x is (106 - 1) * 6 = 630, or (53 - 1) * 12 = 624.
  EXPECT_EQ(lines[0].cell_x.back(), kNative ? 630 : 624);
  EXPECT_EQ(lines[1].cell_x, std::vector<int16_t>{0});
}

TEST(WrapRule, FullLinesOfSyllablesWrapAtTheNextOne) {
  use_screen();
  const HeapText text = heap_text(repeat("\xB0\xA1", kSyllablesPerLine + 1));
  const std::vector<LaidOutLine> lines = lay_out(text.begin(), text.end());
  ASSERT_EQ(lines.size(), 2u);
  // The last box ends at 630 + 10 or 620 + 20, both 640, so a box that exactly reaches the edge
  // must stay on its line.
  EXPECT_EQ(lines[0].cell_x.back(), kNative ? 630 : 620);
  EXPECT_EQ(lines[1].cell_x, std::vector<int16_t>{0});
}

// The syllables end at x 630, or 620 in the scaled build. The letter a then ends at 636 or 632 and
// fits, but b would end at 642 or 644 and wraps. The test therefore depends on the unit's own box
// width being used for the check.
TEST(WrapRule, ALetterStillFitsBehindTheLastSyllableButNotTwo) {
  use_screen();
  const HeapText text = heap_text(repeat("\xB0\xA1", kSyllablesPerLine - 1) + "ab");
  const std::vector<LaidOutLine> lines = lay_out(text.begin(), text.end());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].cell_x.back(), kNative ? 630 : 620);
  EXPECT_EQ(lines[1].units, "b");
}

TEST(WrapRule, AppliesAtTheScreensEdgeWhateverTheLeftEdge) {
  use_screen();
  const int16_t x0 = 100;
  // The left edge shortens the line instead of shifting its limit: a width of 640 leaves 540
  // pixels, room for 90 letters of 6 or 45 of 12. Wrapped lines start at x0 again, not at 0.
  const int fit = (kScreenWidth - x0) / kLayout.single_byte_advance;
  const HeapText text = heap_text(std::string(fit + 1, 'a'));
  const std::vector<LaidOutLine> lines = lay_out(text.begin(), text.end(), x0);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].cell_x.front(), x0);
  EXPECT_EQ(lines[0].units.size(), static_cast<std::size_t>(fit));
  EXPECT_EQ(lines[1].cell_x, std::vector<int16_t>{x0});
}

TEST(WrapRule, ALeftEdgeBeyondTheScreenPutsEveryUnitOnItsOwnLine) {
  use_screen();
  const HeapText text = heap_text("abc");
  EXPECT_EQ(units_of(lay_out(text.begin(), text.end(), kScreenWidth)),
            (std::vector<std::string>{"", "a", "b", "c"}));
}

// The page loop lays out runs of two-byte units together; unit by unit, whatever the
// text, the left edge or where the window ends (inside a pair too), it places every
// unit as the unit step does.
TEST(LayOutPage, PlacesEveryUnitWhereTheUnitStepPutsIt) {
  use_screen();
  std::mt19937 rng(77);
  for (int trial = 0; trial < 300; ++trial) {
    const std::string document = random_document(static_cast<uint32_t>(trial), 600, 20);
    // The 600-byte limit also bounds the int16_t height below: 28 * (600 + 2) = 16856 fits, but a
    // much larger limit would not.
    const HeapText text = heap_text(document.substr(0, std::uniform_int_distribution<std::size_t>(0, 600)(rng)));
    const auto x0 = static_cast<int16_t>(std::uniform_int_distribution<int>(-40, 700)(rng));
    // Room for every line the text can make, so that the whole text is laid out.
    const auto height = static_cast<int16_t>(kLayout.line_pitch * (text.size + 2));
    // One line exists from the start, matching the single line that the trimming below leaves for
    // a text without cells.
    std::vector<LaidOutLine> placed(1);
    const int16_t used = lay_out_page(x0, 0, height, text.begin(), text.end(), [&](const PlacedUnit& unit) {
      // A failed ASSERT leaves just this callback, so the layout and the comparisons after it
      // still run.
      ASSERT_EQ(unit.y, unit.line * kLayout.line_pitch);
      // Grows to the unit's line and never shrinks. Line numbers skipped by consecutive breaks
      // become empty entries, which keeps the indices aligned with the stepped lines.
      placed.resize(std::max<std::size_t>(placed.size(), static_cast<std::size_t>(unit.line) + 1));
      placed[static_cast<std::size_t>(unit.line)].units.append(reinterpret_cast<const char*>(unit.unit),
                                                               static_cast<std::size_t>(unit.size));
      placed[static_cast<std::size_t>(unit.line)].cell_x.push_back(unit.x);
    });
    // Checked before the lines are compared, because lay_out covers the whole text and a page that
    // stopped early would differ for that reason alone.
    EXPECT_EQ(static_cast<std::size_t>(used), text.size) << "trial " << trial;
    std::vector<LaidOutLine> stepped = lay_out(text.begin(), text.end(), x0);
    // Lines after the last unit placed hold no cell.
    while (stepped.size() > 1 && stepped.back().units.empty()) stepped.pop_back();
    ASSERT_EQ(placed.size(), stepped.size()) << "trial " << trial;
    for (std::size_t line = 0; line < stepped.size(); ++line) {
      ASSERT_EQ(placed[line].units, stepped[line].units) << "trial " << trial << ", line " << line;
      ASSERT_EQ(placed[line].cell_x, stepped[line].cell_x) << "trial " << trial << ", line " << line;
    }
  }
}

}  // namespace
