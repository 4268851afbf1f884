// Pictures of the frame buffer for a terminal: where they go for a terminal size, and
// that sixel and kitty output, decoded again, is exactly the frame.
#include "platform/terminal/terminal_picture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/frame_buffer.h"
#include "tests/terminal/terminal_decode.h"

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr DisplayPalette kPalette = {0xFFFF00, 0x0000AA};  // yellow ink on blue paper

struct Abilities {
  explicit Abilities(std::vector<std::string> environment, const TerminalGraphics* forced = nullptr) {
    std::vector<char*> pointers;
    for (std::string& entry : environment) pointers.push_back(entry.data());
    pointers.push_back(nullptr);
    terminal_detect_abilities(pointers.data(), forced, &abilities);
  }
  ~Abilities() { terminal_release_abilities(&abilities); }
  TerminalAbilities abilities{};
};

std::vector<uint8_t> random_frame(unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> frame(kFrameBufferSize);
  for (uint8_t& byte : frame) byte = static_cast<uint8_t>(random());
  return frame;
}

TEST(TerminalAbilities, AreFoundFromTheEnvironment) {
  EXPECT_EQ(Abilities({"TERM=xterm-kitty"}).abilities.graphics, TerminalGraphics::kKitty);
  EXPECT_EQ(Abilities({"TERM=mlterm"}).abilities.graphics, TerminalGraphics::kSixel);
  EXPECT_EQ(Abilities({"TERM=xterm-256color"}).abilities.graphics, TerminalGraphics::kSymbols);
  EXPECT_EQ(Abilities({"TERM=xterm-256color", "COLORTERM=truecolor"}).abilities.colours, CHAFA_CANVAS_MODE_TRUECOLOR);
  EXPECT_TRUE(Abilities({"LANG=ko_KR.UTF-8"}).abilities.utf8);
  EXPECT_TRUE(Abilities({"LC_ALL=C.utf8", "LANG=C"}).abilities.utf8);
  EXPECT_FALSE(Abilities({"LC_ALL=C", "LANG=C.UTF-8"}).abilities.utf8);
  EXPECT_FALSE(Abilities({}).abilities.utf8);
}

TEST(TerminalGraphicsSetting, NamesThreeKinds) {
  TerminalGraphics graphics = TerminalGraphics::kSymbols;
  EXPECT_TRUE(terminal_parse_graphics("kitty", &graphics));
  EXPECT_EQ(graphics, TerminalGraphics::kKitty);
  EXPECT_TRUE(terminal_parse_graphics("sixel", &graphics));
  EXPECT_EQ(graphics, TerminalGraphics::kSixel);
  EXPECT_TRUE(terminal_parse_graphics("symbols", &graphics));
  EXPECT_EQ(graphics, TerminalGraphics::kSymbols);
  for (const char* bad : {"", "Sixel", "sixels", "ascii", "kitty "}) EXPECT_FALSE(terminal_parse_graphics(bad, &graphics)) << bad;
}

struct LayoutCase {
  const char* name;
  const char* term;
  bool force;
  TerminalSize size;
  TerminalGraphics graphics;
  int canvas_columns;
  int canvas_rows;
  int left_column;
  int scale;
};

// 640 x 400 in shape: symbol cells are half as wide as tall unless the terminal says.
const LayoutCase kLayoutCases[] = {
    {"SymbolsWidthBound", "TERM=xterm", false, {120, 40, 0, 0}, TerminalGraphics::kSymbols, 120, 38, 0, 1},
    {"SymbolsHeightBound", "TERM=xterm", false, {200, 60, 0, 0}, TerminalGraphics::kSymbols, 189, 59, 5, 1},
    {"SymbolsSquareCells", "TERM=xterm", false, {200, 60, 10, 10}, TerminalGraphics::kSymbols, 94, 59, 53, 1},
    {"SixelUnknownCells", "TERM=mlterm", false, {120, 40, 0, 0}, TerminalGraphics::kSixel, 80, 67, 20, 1},
    {"SixelDoubled", "TERM=mlterm", false, {200, 60, 10, 20}, TerminalGraphics::kSixel, 160, 134, 36, 2},
    {"KittyOnCells", "TERM=xterm-kitty", false, {120, 40, 10, 20}, TerminalGraphics::kKitty, 64, 20, 28, 1},
    {"SixelTooBigFallsBack", "TERM=mlterm", false, {150, 50, 4, 8}, TerminalGraphics::kSymbols, 150, 47, 0, 1},
    {"ForcedSixelStays", "TERM=mlterm", true, {150, 50, 4, 8}, TerminalGraphics::kSixel, 80, 67, 0, 1},
};

class TerminalLayoutPlan : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(TerminalLayoutPlan, FitsTheFrameShape) {
  const LayoutCase& c = GetParam();
  const TerminalGraphics forced = c.graphics;
  Abilities found({c.term}, c.force ? &forced : nullptr);
  const TerminalLayout layout = terminal_plan_layout(found.abilities, c.size);
  EXPECT_EQ(layout.graphics, c.graphics);
  EXPECT_EQ(layout.canvas_columns, c.canvas_columns);
  EXPECT_EQ(layout.canvas_rows, c.canvas_rows);
  EXPECT_EQ(layout.left_column, c.left_column);
  EXPECT_EQ(layout.scale, c.scale);
  EXPECT_EQ(layout.status_row, c.size.rows - 1);
  EXPECT_FALSE(layout.too_small);
}

INSTANTIATE_TEST_SUITE_P(Sizes, TerminalLayoutPlan, ::testing::ValuesIn(kLayoutCases),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

void expect_sixel_shows_frame(int scale, const TerminalSize& size) {
  const std::vector<uint8_t> frame = random_frame(static_cast<unsigned>(scale));
  Abilities found({"TERM=mlterm"});
  const TerminalLayout layout = terminal_plan_layout(found.abilities, size);
  ASSERT_EQ(layout.scale, scale);
  std::string out;
  terminal_encode_frame(frame.data(), layout, found.abilities, kPalette, &out);
  std::size_t from = 0;
  const SixelImage image = decode_sixel(out, &from);
  EXPECT_TRUE(image.well_formed);
  EXPECT_EQ(image.width, kFrameWidth * scale);
  EXPECT_EQ(image.height, (kFrameShapeHeight * scale + 5) / 6 * 6) << "whole sixel bands";
  EXPECT_EQ(sixel_mismatches(image, frame.data(), scale, kPalette), 0) << "pixels unlike the frame, or never painted";
}

TEST(TerminalSixel, ShowsTheFrameAtItsOwnSize) { expect_sixel_shows_frame(1, {120, 40, 0, 0}); }

TEST(TerminalSixel, ShowsTheFrameDoubledInALargeTerminal) { expect_sixel_shows_frame(2, {200, 60, 10, 20}); }

TEST(TerminalKitty, SendsTheFrameAsRgbaOnWholeCells) {
  const std::vector<uint8_t> frame = random_frame(7);
  Abilities found({"TERM=xterm-kitty"});
  const TerminalLayout layout = terminal_plan_layout(found.abilities, {120, 40, 10, 20});
  std::string out;
  terminal_encode_frame(frame.data(), layout, found.abilities, kPalette, &out);
  ASSERT_THAT(out, StartsWith("\033_Ga=d\033\\")) << "old images go first";
  std::size_t from = 0;
  const KittyImage image = decode_kitty(out, &from);
  EXPECT_TRUE(image.well_formed);
  EXPECT_EQ(image.format, 32);
  EXPECT_EQ(image.width, 640);
  EXPECT_EQ(image.height, 400);
  EXPECT_EQ(image.columns, 64);
  EXPECT_EQ(image.rows, 20);
  EXPECT_EQ(kitty_mismatches(image, frame.data(), 1, kPalette), 0);
}

int read_number(const std::string& text, std::size_t* i) {
  int value = 0;
  while (*i < text.size() && text[*i] >= '0' && text[*i] <= '9') value = value * 10 + (text[(*i)++] - '0');
  return value;
}

// The text a terminal would show: escape sequences applied as cursor moves, each
// printed character counted as one cell. Fails on anything printed off the screen.
void expect_stays_on_screen(const std::string& out, const TerminalSize& size) {
  int row = 0;
  int column = 0;
  for (std::size_t i = 0; i < out.size();) {
    const unsigned char c = static_cast<unsigned char>(out[i]);
    if (c == 0x1B && i + 1 < out.size() && out[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < out.size() && !(out[end] >= 0x40 && out[end] <= 0x7E)) ++end;
      if (out[end] == 'H') {
        std::size_t at = i + 2;
        row = read_number(out, &at) - 1;
        ++at;
        column = read_number(out, &at) - 1;
        if (row < 0) row = 0;
        if (column < 0) column = 0;
      }
      i = end + 1;
      continue;
    }
    ASSERT_GE(c, 0x20) << "a control byte in symbol art";
    ASSERT_LT(row, size.rows);
    ASSERT_LT(column, size.columns) << "row " << row;
    ++column;
    i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  }
}

TEST(TerminalSymbols, NeverWriteOffTheScreenAtAnySize) {
  std::mt19937 random(11);
  const std::vector<uint8_t> frame = random_frame(3);
  Abilities found({"TERM=xterm-256color", "LANG=C.UTF-8"});
  for (int n = 0; n < 40; ++n) {
    const TerminalSize size = {1 + static_cast<int>(random() % 250), 1 + static_cast<int>(random() % 80), 0, 0};
    const TerminalLayout layout = terminal_plan_layout(found.abilities, size);
    std::string out;
    terminal_encode_frame(frame.data(), layout, found.abilities, kPalette, &out);
    terminal_encode_status("Hanread \xe2\x80\x94 doc.txt \xe2\x80\x94 12%", layout, found.abilities, kPalette, &out);
    SCOPED_TRACE(std::to_string(size.columns) + " x " + std::to_string(size.rows));
    expect_stays_on_screen(out, size);
  }
}

TEST(TerminalSymbols, ATooSmallTerminalGetsAMessage) {
  const std::vector<uint8_t> frame = random_frame(5);
  Abilities found({"TERM=xterm-256color", "LANG=C.UTF-8"});
  const TerminalLayout layout = terminal_plan_layout(found.abilities, {80, 24, 0, 0});
  EXPECT_TRUE(layout.too_small);
  std::string out;
  terminal_encode_frame(frame.data(), layout, found.abilities, kPalette, &out);
  EXPECT_THAT(out, HasSubstr("Terminal too small"));
  EXPECT_THAT(out, HasSubstr("to 90 x 30 or more."));
  EXPECT_FALSE(terminal_plan_layout(found.abilities, {90, 30, 0, 0}).too_small) << "the size the message asks for";
}

TEST(TerminalSymbols, StayAsciiWithoutUtf8) {
  const std::vector<uint8_t> frame = random_frame(9);
  Abilities found({"TERM=xterm-256color", "LANG=C"});
  const TerminalLayout layout = terminal_plan_layout(found.abilities, {120, 40, 0, 0});
  std::string out;
  terminal_encode_frame(frame.data(), layout, found.abilities, kPalette, &out);
  terminal_encode_status("Hanread \xe2\x80\x94 doc", layout, found.abilities, kPalette, &out);
  for (char c : out) ASSERT_LT(static_cast<unsigned char>(c), 0x80);
}

// The code points of the characters printed, escape sequences left out.
std::vector<uint32_t> printed_code_points(const std::string& out) {
  std::vector<uint32_t> points;
  for (std::size_t i = 0; i < out.size();) {
    const unsigned char c = static_cast<unsigned char>(out[i]);
    if (c == 0x1B) {
      std::size_t end = i + 2;
      while (end < out.size() && !(out[end] >= 0x40 && out[end] <= 0x7E)) ++end;
      i = end + 1;
      continue;
    }
    const int length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    uint32_t point = length == 1 ? c : c & (0x7F >> length);
    for (int k = 1; k < length; ++k) point = point << 6 | (static_cast<unsigned char>(out[i + k]) & 0x3F);
    points.push_back(point);
    i += static_cast<std::size_t>(length);
  }
  return points;
}

// Colours in force at each printed character, from the SGR sequences before it.
struct CellColours {
  int64_t ink = -1;  // -1: the terminal's default
  int64_t paper = -1;
};

std::vector<CellColours> colours_of_printed_cells(const std::string& out) {
  std::vector<CellColours> cells;
  CellColours now;
  for (std::size_t i = 0; i < out.size();) {
    const unsigned char c = static_cast<unsigned char>(out[i]);
    if (c == 0x1B) {
      std::size_t end = i + 2;
      while (end < out.size() && !(out[end] >= 0x40 && out[end] <= 0x7E)) ++end;
      if (out[end] == 'm') {
        std::vector<int> parameters;
        for (std::size_t at = i + 2; at < end; ++at) {
          parameters.push_back(read_number(out, &at));
        }
        for (std::size_t k = 0; k < parameters.size(); ++k) {
          const int p = parameters[k];
          if (p == 0) now = CellColours{};
          if ((p == 38 || p == 48) && k + 4 < parameters.size() && parameters[k + 1] == 2) {
            const int64_t rgb = parameters[k + 2] << 16 | parameters[k + 3] << 8 | parameters[k + 4];
            (p == 38 ? now.ink : now.paper) = rgb;
            k += 4;
          }
        }
      }
      i = end + 1;
      continue;
    }
    cells.push_back(now);
    i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  }
  return cells;
}

TEST(TerminalSymbols, ShowOnlyInkAndPaper) {
  const std::vector<uint8_t> frame = random_frame(17);
  Abilities found({"TERM=xterm-256color", "COLORTERM=truecolor", "LANG=C.UTF-8"});
  const TerminalLayout layout = terminal_plan_layout(found.abilities, {120, 40, 0, 0});
  std::string out;
  terminal_encode_frame(frame.data(), layout, found.abilities, kPalette, &out);
  const std::vector<CellColours> cells = colours_of_printed_cells(out);
  ASSERT_EQ(cells.size(), 120u * 38);
  for (const CellColours& cell : cells) {
    ASSERT_EQ(cell.ink, kPalette.ink);
    ASSERT_EQ(cell.paper, kPalette.paper);
  }
}

TEST(TerminalSymbols, TheLinuxConsoleGetsOnlyHalfBlocks) {
  const std::vector<uint8_t> frame = random_frame(13);
  Abilities found({"TERM=linux", "LANG=C.UTF-8"});
  const TerminalLayout layout = terminal_plan_layout(found.abilities, {120, 40, 0, 0});
  std::string out;
  terminal_encode_frame(frame.data(), layout, found.abilities, kPalette, &out);
  for (uint32_t point : printed_code_points(out)) {
    ASSERT_TRUE(point == ' ' || point == 0x2580 || point == 0x2584 || point == 0x2588 || point == 0x258C ||
                point == 0x2590)
        << std::hex << point;
  }
}

// The status line's text, on a terminal without colours.
std::string status_text(const char* status, int columns, bool utf8) {
  Abilities found({"TERM=dumb", utf8 ? "LANG=C.UTF-8" : "LANG=C"});
  found.abilities.colours = CHAFA_CANVAS_MODE_FGBG;
  TerminalLayout layout{};
  layout.status_row = 9;
  layout.columns = columns;
  std::string out;
  terminal_encode_status(status, layout, found.abilities, kPalette, &out);
  const std::size_t start = out.find("\033[7m") + 4;
  return out.substr(start, out.rfind("\033[0m") - start);
}

TEST(TerminalStatus, ShowsOnlyWhatTheTerminalCanPrint) {
  // A document name in EUC-KR is not UTF-8: each byte shows as '?'.
  EXPECT_EQ(status_text("Hanread \xb0\xa1.txt", 20, true), "Hanread ??.txt     ");
  EXPECT_EQ(status_text("a\tb\x1b[2J", 10, true), "a?b?[2J  ");
  EXPECT_EQ(status_text("x \xea\xb0\x80 y", 10, true), "x \xea\xb0\x80 y   ") << "a wide Hangul syllable";
  EXPECT_EQ(status_text("x \xea\xb0\x80 y", 10, false), "x ? y    ");
  EXPECT_EQ(status_text("abcdefghij", 5, true), "abcd");
  EXPECT_EQ(status_text("abc\xea\xb0\x80", 5, true), "abc ") << "a wide character that would not fit";
}

}  // namespace
