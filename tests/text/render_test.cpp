// The page renderer: what a page draws and how many bytes it covers.
#include <gtest/gtest.h>

#include <ostream>

#include <cstring>

#include "platform/frame_buffer.h"
#include "text/render.h"
#include "text_test_support.h"

namespace {

constexpr bool kNative = build_variant::kNativeSize;
constexpr int16_t L = kLinesPerPage;

class RenderPage : public testing::Test {
 protected:
  void SetUp() override {
    use_recognisable_fonts();
    std::memset(frame_buffer, 0, sizeof frame_buffer);
  }
};

struct PageCase {
  const char* name;
  std::string bytes;
  int used;
  std::vector<std::string> screen;  // compared only when not empty
};

void PrintTo(const PageCase& c, std::ostream* out) { *out << c.name; }

class RenderPageCases : public RenderPage, public testing::WithParamInterface<PageCase> {};

TEST_P(RenderPageCases, CoversTheBytesOfOnePage) {
  const HeapText text = heap_text(GetParam().bytes);
  EXPECT_EQ(render_page(0, 0, kPageHeight, text.begin(), text.end()), GetParam().used);
  const ScreenText screen = read_screen();
  EXPECT_TRUE(screen.clean);
  if (!GetParam().screen.empty()) {
    EXPECT_EQ(screen.lines, GetParam().screen);
  }
}

const std::string kLetters(kLettersPerLine, 'a');
const std::string kGa = "\xB0\xA1";   // the first Hangul syllable
const std::string kGak = "\xB0\xA2";  // the second
const std::string kSymbol = "\xA1\xDB";

std::vector<std::string> lines_of(const std::string& line, int count) {
  return std::vector<std::string>(static_cast<std::size_t>(count), line);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderPageCases,
    testing::Values(
        PageCase{"OnlyTheNul", "", 0, {}},
        PageCase{"ShorterThanAPage", "ab\r\ncd", 6, {"ab", "cd"}},
        // Double-size: 7 lines of 53 letters.
        PageCase{"FourHundredLetters", std::string(400, 'a'), kNative ? 400 : 371,
                 kNative ? std::vector<std::string>{} : lines_of(kLetters, 7)},
        PageCase{"TwoThousandLetters", std::string(2000, 'a'), kNative ? 1484 : 371, lines_of(kLetters, L)},
        // The page ends at the break of its last line, which it covers whole.
        PageCase{"OneLineMoreThanAPage", repeat("ab\r\n", L + 1), L * 4, lines_of("ab", L)},
        PageCase{"EndsRightAfterTheLastBreak", repeat("ab\r\n", L), L * 4, lines_of("ab", L)},
        // The first LF ends the page; the next page begins at the second.
        PageCase{"LastLineThenLfLf", repeat("ab\n", L) + "\ncd", L * 3, lines_of("ab", L)},
        // The syllable that would open a line below the page is not counted.
        PageCase{"WrappingSyllableIsNotCounted", repeat(kGa, kSyllablesPerLine * L) + kGak,
                 kSyllablesPerLine * L * 2, lines_of(repeat(kGa, kSyllablesPerLine), L)},
        PageCase{"WrappingLetterIsNotCounted", std::string(kLettersPerLine * L, 'a') + "b",
                 kLettersPerLine * L, lines_of(kLetters, L)},
        PageCase{"StartsWithABreak", "\nab", 3, {"", "ab"}},
        PageCase{"CrLfAfterAFullLineIsOneBreak", kLetters + "\r\nb", kLettersPerLine + 3, {kLetters, "b"}},
        PageCase{"SymbolCellsStayBlank", "a" + kSymbol + "b" + kSymbol + kSymbol + "c", 9,
                 {std::string("a") + kBlankCell + "b" + kBlankCell + kBlankCell + "c"}},
        PageCase{"HanjaShowsItsReading", "\xCA\xA1" + kGak, 4, {kGa + kGak}},
        PageCase{"LoneHighByteFromTheSingleByteFont", "\xB0\x41", 2, {"\xB0\x41"}},
        PageCase{"ThreeHighBytes", "\xB0\xA1\xC7\x41", 4, {kGa + "\xC7\x41"}},
        PageCase{"HighByteBeforeTheNul", "a\xC7", 2, {"a\xC7"}},
        PageCase{"ControlBytesAreCells", "\t\x0C\x1A\x1B", 4, {"\t\x0C\x1A\x1B"}},
        // A NUL inside the text is a cell drawn with the single-byte glyph 0.
        PageCase{"NulInside", std::string("ab\0cd", 5), 5, {std::string("ab\0cd", 5)}},
        PageCase{"StartsAtANul", std::string("\0ab", 3), 3, {std::string("\0ab", 3)}}),
    [](const auto& info) { return info.param.name; });

TEST_F(RenderPage, NextPageBeginsWithTheUnitThatDidNotFit) {
  const std::string document = std::string(400, 'a') + "b";
  const HeapText text = heap_text(document);
  const int16_t used = render_page(0, 0, kPageHeight, text.begin(), text.end());
  ASSERT_EQ(used, kNative ? 401 : 371);
  if (!kNative) {
    EXPECT_EQ(text.begin()[used], 'a');  // letter 372
  }
}

TEST_F(RenderPage, DrawsFromTheGivenTopWithinTheGivenHeight) {
  const HeapText text = heap_text(repeat("ab\n", 5));
  const int16_t top = kLayout.line_pitch;
  EXPECT_EQ(render_page(0, top, 2 * kLayout.line_pitch, text.begin(), text.end()), 6);
  EXPECT_EQ(read_screen().lines, (std::vector<std::string>{"", "ab", "ab"}));
}

TEST_F(RenderPage, ReplacesWhatLayUnderAGlyphBox) {
  std::memset(frame_buffer, 0xFF, sizeof frame_buffer);
  const HeapText text = heap_text("a");
  render_page(0, 0, kPageHeight, text.begin(), text.end());
  // Glyph row 3 is background: dark across the box, lit again right of it.
  const int y = 3 * kLayout.glyph_scale;
  const uint8_t* row = frame_buffer + (y % 2) * 8192 + (y / 2) * 80;
  if (kNative) {
    EXPECT_EQ(row[0], 0x03);
  } else {
    EXPECT_EQ(row[0], 0x00);
    EXPECT_EQ(row[1], 0x0F);
  }
}

}  // namespace
