// Pages for a terminal: where they go for a terminal size, that sixel and kitty output,
// decoded again, is exactly the frame, and that text rows hold exactly the page's text.
#include "platform/terminal/terminal_picture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <glib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/frame_buffer.h"
#include "tests/terminal/terminal_decode.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// The blue channel 0xAA is no whole percent of 255, so the sixel tests exercise rounding as well.
constexpr DisplayPalette kPalette = {0xFFFF00, 0x0000AA};  // yellow ink on blue paper
// A named constant because Abilities takes the forced kind by pointer, null meaning that none is
// forced.
constexpr TerminalGraphics kForcedSymbols = TerminalGraphics::kSymbols;
// The double-size page: 7 lines of at most 64 cells.
constexpr TerminalTextShape kDoublePage = {64, 7};
// Handed to the encoder where the page goes out as a picture or symbols, or where only the
// too-small message is wanted.
const PageTextRows kNoText{};

// Holds detected abilities for one scope and releases them at its end, so a test that leaves early
// through an ASSERT still gives them back.
struct Abilities {
  // Builds a null-ended array like environ. The strings are taken by value because the array needs
  // writable char pointers; they live only as long as the constructor runs.
  explicit Abilities(std::vector<std::string> environment, const TerminalGraphics* forced = nullptr) {
    std::vector<char*> pointers;
    for (std::string& entry : environment) pointers.push_back(entry.data());
    pointers.push_back(nullptr);
    terminal_detect_abilities(pointers.data(), forced, &abilities);
  }
  ~Abilities() { terminal_release_abilities(&abilities); }
  TerminalAbilities abilities{};
};

// The standard fixes the output of mt19937, so a seed gives the same frame everywhere and a
// failure can be repeated. Noise also makes a shifted, mirrored or swapped picture show up as
// mismatches.
std::vector<uint8_t> random_frame(unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> frame(kFrameBufferSize);
  for (uint8_t& byte : frame) byte = static_cast<uint8_t>(random());
  return frame;
}

TEST(TerminalAbilities, AreFoundFromTheEnvironment) {
  EXPECT_EQ(Abilities({"TERM=xterm-kitty"}).abilities.graphics, TerminalGraphics::kKitty);
  EXPECT_EQ(Abilities({"TERM=mlterm"}).abilities.graphics, TerminalGraphics::kSixel);
  EXPECT_EQ(Abilities({"TERM=xterm-256color", "TERM_PROGRAM=iTerm.app"}).abilities.graphics,
            TerminalGraphics::kIterm2);
  EXPECT_EQ(Abilities({"TERM=xterm-256color", "LC_TERMINAL=iTerm2"}).abilities.graphics, TerminalGraphics::kIterm2);
  EXPECT_EQ(Abilities({"TERM=xterm-256color"}).abilities.graphics, TerminalGraphics::kText);
  EXPECT_EQ(Abilities({"TERM=xterm-256color", "COLORTERM=truecolor"}).abilities.colours, CHAFA_CANVAS_MODE_TRUECOLOR);
  EXPECT_TRUE(Abilities({"LANG=ko_KR.UTF-8"}).abilities.utf8);
  EXPECT_TRUE(Abilities({"LC_ALL=C.utf8", "LANG=C"}).abilities.utf8);
  // LC_ALL outweighs LANG, in this direction as in the one above.
  EXPECT_FALSE(Abilities({"LC_ALL=C", "LANG=C.UTF-8"}).abilities.utf8);
  EXPECT_FALSE(Abilities({}).abilities.utf8);
}

// tmux and screen pass no pictures on: a forced kind gives way to text, and says so.
TEST(TerminalAbilities, PicturesGiveWayToTextInsideTmux) {
  // Nine pairs of forced kind and place. In the two TERM places the list names TERM twice, with
  // the multiplexer's value first and the kitty one after it.
  for (TerminalGraphics forced : {TerminalGraphics::kKitty, TerminalGraphics::kSixel, TerminalGraphics::kIterm2}) {
    for (const char* place : {"TMUX=/tmp/tmux-0/default,1,0", "TERM=screen", "TERM=tmux-256color"}) {
      Abilities found({place, "TERM=xterm-kitty"}, &forced);
      EXPECT_EQ(found.abilities.graphics, TerminalGraphics::kText) << place;
      EXPECT_TRUE(found.abilities.pictures_blocked) << place;
    }
  }
  // Symbols are characters, not a picture, so they pass through screen and nothing is reported as
  // blocked.
  Abilities text({"TERM=screen"}, &kForcedSymbols);
  EXPECT_EQ(text.abilities.graphics, TerminalGraphics::kSymbols);
  EXPECT_FALSE(text.abilities.pictures_blocked);
}

struct ReplyCase {
  const char* name;
  TerminalReplies replies;
  TerminalGraphics graphics;
};

// The terminal's answers outweigh the guess from TERM; no answer leaves the guess.
TEST(TerminalAbilities, FollowTheTerminalsAnswers) {
  // Each case starts from TERM=xterm-kitty, so the guess is kitty: "sixel" and "neither" must
  // overturn it, while "silent", the one case whose first flag is false, must keep it.
  const ReplyCase cases[] = {
      {"kitty", {true, false, true, 0, 0}, TerminalGraphics::kKitty},
      {"sixel", {true, true, false, 0, 0}, TerminalGraphics::kSixel},
      {"neither", {true, false, false, 0, 0}, TerminalGraphics::kText},
      {"silent", {false, false, false, 0, 0}, TerminalGraphics::kKitty},
  };
  for (const ReplyCase& c : cases) {
    Abilities found({"TERM=xterm-kitty"});
    terminal_apply_replies(c.replies, &found.abilities);
    EXPECT_EQ(found.abilities.graphics, c.graphics) << c.name;
    Abilities chosen({"TERM=xterm-kitty"}, &kForcedSymbols);
    terminal_apply_replies(c.replies, &chosen.abilities);
    EXPECT_EQ(chosen.abilities.graphics, TerminalGraphics::kSymbols) << c.name << ": a forced kind stays";
    // Even the answers that speak for kitty or sixel must leave iTerm2 as the environment named
    // it.
    Abilities iterm2({"TERM=xterm-256color", "TERM_PROGRAM=iTerm.app"});
    terminal_apply_replies(c.replies, &iterm2.abilities);
    EXPECT_EQ(iterm2.abilities.graphics, TerminalGraphics::kIterm2) << c.name << ": no answer tells iTerm2 apart";
  }
}

// One terminal size and the layout expected for it. With force set, the kind is imposed instead of
// detected from term.
struct LayoutCase {
  const char* name;
  const char* term;
  bool force;
  TerminalSize size;
  TerminalGraphics graphics;
  // For sixels this counts units of 8 pixels, not terminal cells: a picture 1280 wide gives 160,
  // though at 10 pixels a cell it covers 128 columns.
  int canvas_columns;
  // For sixels this counts bands of six pixel rows: 400 rows need 67 and 375 need 63. For symbols
  // and kitty it is rows of cells: 120 columns of half-width cells ask for 120 / 1.6 / 2 = 37.5,
  // taken as 38 for symbols and 37 for kitty.
  int canvas_rows;
  // Centres the picture in real cells: (200 - 189) / 2 = 5, and for the doubled sixels (200 - 128)
  // / 2 = 36. Not compared for text.
  int left_column;
  // In pixels, and 0 for symbols and text. The doubled case has 200 * 10 = 2000 by 59 * 20 = 1180
  // pixels: three times 640 x 400 would be 1200 high, so it stops at twice.
  int picture_width;
};

// 640 x 400 in shape: symbol cells are half as wide as tall unless the terminal says.
// Kitty covers the most whole cells of that shape above the status row; sixels are
// enlarged by whole numbers, or shrunk down to half size; below that comes text.
const LayoutCase kLayoutCases[] = {
    {"SymbolsWidthBound", "TERM=xterm", true, {120, 40, 0, 0}, TerminalGraphics::kSymbols, 120, 38, 0, 0},
    {"SymbolsHeightBound", "TERM=xterm", true, {200, 60, 0, 0}, TerminalGraphics::kSymbols, 189, 59, 5, 0},
    {"SymbolsSquareCells", "TERM=xterm", true, {200, 60, 10, 10}, TerminalGraphics::kSymbols, 94, 59, 53, 0},
    {"SixelUnknownCells", "TERM=mlterm", false, {120, 40, 0, 0}, TerminalGraphics::kSixel, 80, 67, 20, 640},
    {"SixelDoubled", "TERM=mlterm", false, {200, 60, 10, 20}, TerminalGraphics::kSixel, 160, 134, 36, 1280},
    {"SixelShrunk", "TERM=mlterm", false, {150, 50, 4, 8}, TerminalGraphics::kSixel, 75, 63, 0, 600},
    {"KittyOnCells", "TERM=xterm-kitty", false, {120, 40, 10, 20}, TerminalGraphics::kKitty, 120, 37, 0, 1200},
    {"KittyAt80x24", "TERM=xterm-kitty", false, {80, 24, 8, 17}, TerminalGraphics::kKitty, 78, 22, 1, 624},
    {"Iterm2OnCells", "TERM_PROGRAM=iTerm.app", false, {120, 40, 10, 20}, TerminalGraphics::kIterm2, 120, 37, 0,
     1200},
    {"KittyHalfSizeFallsBack", "TERM=xterm-kitty", false, {40, 12, 7, 14}, TerminalGraphics::kText, 0, 0, 0, 0},
    {"ForcedSixelTooSmall", "TERM=xterm", true, {30, 12, 8, 16}, TerminalGraphics::kText, 0, 0, 0, 0},
};

// Runs once for each row of kLayoutCases, whose names become the test names.
class TerminalLayoutPlan : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(TerminalLayoutPlan, FitsTheFrameShape) {
  const LayoutCase& c = GetParam();
  // A row that expects text is there to show the fallback, so what it forces is sixel. In
  // "ForcedSixelTooSmall" 30 * 8 = 240 pixels are less than half of 640.
  const TerminalGraphics forced = c.graphics == TerminalGraphics::kText ? TerminalGraphics::kSixel : c.graphics;
  Abilities found({c.term}, c.force ? &forced : nullptr);
  const TerminalLayout layout = terminal_plan_layout(found.abilities, c.size, kDoublePage);
  EXPECT_EQ(layout.graphics, c.graphics);
  EXPECT_EQ(layout.canvas_columns, c.canvas_columns);
  EXPECT_EQ(layout.canvas_rows, c.canvas_rows);
  // For text the margin follows from the page's columns rather than the frame's shape;
  // TerminalText checks it.
  if (c.graphics != TerminalGraphics::kText) {
    EXPECT_EQ(layout.left_column, c.left_column);
  }
  EXPECT_EQ(layout.picture_width, c.picture_width);
  // Rows count from 0, so this is the bottom line of the terminal.
  EXPECT_EQ(layout.status_row, c.size.rows - 1);
  if (c.picture_width > 0) {
    // 8 x 16 stands in when the terminal does not tell its cell size, which gives the 640-pixel
    // picture its margin of 20 columns: 20 * 8 * 2 + 640 = 960 = 120 * 8.
    const int cell_width = c.size.cell_width > 0 ? c.size.cell_width : 8;
    const int cell_height = c.size.cell_height > 0 ? c.size.cell_height : 16;
    EXPECT_LE(layout.left_column * cell_width * 2 + c.picture_width, c.size.columns * cell_width) << "fits across";
    EXPECT_LE(layout.picture_height, (c.size.rows - 1) * cell_height) << "fits above the status row";
    // The slack is for whole cells: 78 x 22 cells of 8 x 17 make 624 x 374 pixels, where the exact
    // shape asks for 390. The 16 between them is within 5 percent of 374, which is 18.7.
    EXPECT_NEAR(layout.picture_width * 400.0 / 640.0, layout.picture_height, 0.05 * layout.picture_height)
        << "keeps the shape";
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, TerminalLayoutPlan, ::testing::ValuesIn(kLayoutCases),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

// Plans, encodes and decodes one random frame. The size must be one whose layout enlarges the
// frame by exactly scale, or the first ASSERT ends the check.
void expect_sixel_shows_frame(int scale, const TerminalSize& size) {
  const std::vector<uint8_t> frame = random_frame(static_cast<unsigned>(scale));
  Abilities found({"TERM=mlterm"});
  const TerminalLayout layout = terminal_plan_layout(found.abilities, size, kDoublePage);
  ASSERT_EQ(layout.picture_width, kFrameWidth * scale);
  std::string out;
  terminal_encode_page(frame.data(), kNoText, layout, found.abilities, kPalette, &out);
  std::size_t from = 0;
  const SixelImage image = decode_sixel(out, &from);
  EXPECT_TRUE(image.well_formed);
  EXPECT_EQ(image.width, kFrameWidth * scale);
  // Sixels come six rows at a time, so 400 rows become 402 and 800 become 804. sixel_mismatches
  // wants paper in the rows added.
  EXPECT_EQ(image.height, (kFrameShapeHeight * scale + 5) / 6 * 6) << "whole sixel bands";
  EXPECT_EQ(sixel_mismatches(image, frame.data(), kFrameWidth * scale, kFrameShapeHeight * scale, kPalette), 0) << "pixels unlike the frame, or never painted";
}

TEST(TerminalSixel, ShowsTheFrameAtItsOwnSize) { expect_sixel_shows_frame(1, {120, 40, 0, 0}); }

// The size is that of the "SixelDoubled" layout case.
TEST(TerminalSixel, ShowsTheFrameDoubledInALargeTerminal) { expect_sixel_shows_frame(2, {200, 60, 10, 20}); }

// The frame goes at its own 640 x 200 as a PNG, whatever the terminal's size: the
// terminal stretches it over the cells the layout names.
TEST(TerminalKitty, SendsTheFrameAsAPngAtItsOwnSize) {
  const std::vector<uint8_t> frame = random_frame(7);
  Abilities found({"TERM=xterm-kitty"});
  // The second terminal has more than three times the columns of the first, yet the pixels
  // compared below are the same 640 x 200; only columns and rows may change.
  for (const TerminalSize size : {TerminalSize{120, 40, 10, 20}, TerminalSize{400, 120, 10, 20}}) {
    const TerminalLayout layout = terminal_plan_layout(found.abilities, size, kDoublePage);
    std::string out;
    terminal_encode_page(frame.data(), kNoText, layout, found.abilities, kPalette, &out);
    ASSERT_THAT(out, StartsWith(kTerminalKittyDelete)) << "the old image goes first";
    std::size_t from = 0;
    const KittyImage image = decode_kitty(out, &from);
    EXPECT_TRUE(image.well_formed);
    EXPECT_EQ(image.format, 100);
    EXPECT_EQ(image.columns, layout.canvas_columns);
    EXPECT_EQ(image.rows, layout.canvas_rows);
    EXPECT_EQ(kitty_mismatches(image, frame.data(), kPalette), 0);
    // from now stands behind the first image, and a KittyImage with nothing found keeps width 0.
    EXPECT_EQ(decode_kitty(out, &from).width, 0) << "one image a page";
  }
}

// iTerm2 takes the same PNG as one inline file stretched over the same cells.
TEST(TerminalIterm2, SendsTheFrameAsAPngAtItsOwnSize) {
  const std::vector<uint8_t> frame = random_frame(11);
  Abilities found({"TERM=xterm-256color", "LC_TERMINAL=iTerm2"});
  for (const TerminalSize size : {TerminalSize{120, 40, 10, 20}, TerminalSize{80, 24, 8, 17}}) {
    const TerminalLayout layout = terminal_plan_layout(found.abilities, size, kDoublePage);
    // Stops here if another kind was chosen, since the decoding below would then only report a
    // missing image.
    ASSERT_EQ(layout.graphics, TerminalGraphics::kIterm2);
    std::string out;
    terminal_encode_page(frame.data(), kNoText, layout, found.abilities, kPalette, &out);
    std::size_t from = 0;
    const Iterm2Image found_image = decode_iterm2(out, &from);
    EXPECT_TRUE(found_image.image.well_formed) << "a PNG of the size declared";
    EXPECT_TRUE(found_image.inline_shown);
    EXPECT_TRUE(found_image.stretched);
    // The decoder puts width= and height= into columns and rows, so these are cells, while the
    // pixel size comes from the PNG.
    EXPECT_EQ(found_image.image.columns, layout.canvas_columns);
    EXPECT_EQ(found_image.image.rows, layout.canvas_rows);
    EXPECT_EQ(kitty_mismatches(found_image.image, frame.data(), kPalette), 0);
    EXPECT_EQ(decode_iterm2(out, &from).image.width, 0) << "one image a page";
    // The delete command that opens a kitty page has no place in iTerm2 output.
    EXPECT_EQ(out.find("\033_G"), std::string::npos) << "no kitty commands";
  }
}

// Leaves *i on the first character that is not a digit and gives 0 for a missing number.
// ScreenModel and colours_of_printed_cells both count on that.
int read_number(const std::string& text, std::size_t* i) {
  int value = 0;
  while (*i < text.size() && text[*i] >= '0' && text[*i] <= '9') value = value * 10 + (text[(*i)++] - '0');
  return value;
}

// A terminal's cells after out: CUP and CHA move the cursor, other sequences are
// skipped, and each character takes one cell, or two when wide. Fails on a control
// byte and on anything written off the screen. ambiguous_wide: East
// Asian ambiguous characters are drawn wide, as CJK terminals do. 0 marks an empty cell
// and the second half of a wide character.
struct ScreenModel {
  // The number of rows is not kept; cells.size() stands for it in the bounds check.
  ScreenModel(int columns, int rows) : columns(columns), cells(static_cast<std::size_t>(columns * rows), 0) {}
  // Starts with the cursor at the top left but keeps the cells of an earlier play. An ASSERT in
  // here leaves only play, so the calling test goes on after the failure.
  void play(const std::string& out, bool ambiguous_wide) {
    int row = 0;
    int column = 0;
    for (std::size_t i = 0; i < out.size();) {
      if (out[i] == '\033') {
        // Steps over the two bytes that open the sequence and looks for its final byte, 0x40 to
        // 0x7E: in ESC [3;1H that is the H.
        std::size_t end = i + 2;
        while (end < out.size() && !(out[end] >= 0x40 && out[end] <= 0x7E)) ++end;
        std::size_t at = i + 2;
        // A missing or zero number is 1, as for a terminal.
        if (out[i + 1] == '[' && out[end] == 'H') {
          // Terminals count from 1 and cells from 0, so "3;1" is row 2, column 0. max keeps a
          // missing or zero number at 0.
          row = std::max(read_number(out, &at) - 1, 0);
          ++at;
          column = std::max(read_number(out, &at) - 1, 0);
        } else if (out[i + 1] == '[' && out[end] == 'G') {
          column = std::max(read_number(out, &at) - 1, 0);
        }
        // Erase sequences end up here too and clear nothing: a cell keeps its old character until
        // something is written over it.
        i = end + 1;
        continue;
      }
      ASSERT_GE(static_cast<unsigned char>(out[i]), 0x20) << "a control byte written";
      const gunichar c = g_utf8_get_char(out.c_str() + i);
      i = static_cast<std::size_t>(g_utf8_next_char(out.c_str() + i) - out.c_str());
      const int width = (ambiguous_wide ? g_unichar_iswide_cjk(c) : g_unichar_iswide(c)) ? 2 : 1;
      // Nothing wraps in this model: a wide character in the last column fails, as does a narrow
      // one beyond it.
      ASSERT_LE(column + width, columns) << "written off the right edge";
      ASSERT_LT(static_cast<std::size_t>(row * columns + column), cells.size()) << "written below the screen";
      // A space is stored as 0, so a blank that was printed and a cell that was never touched
      // compare equal.
      cells[static_cast<std::size_t>(row * columns + column)] = c == ' ' ? 0 : c;
      // Wipes what stood under the second half, so an overwritten character does not linger there.
      if (width == 2) cells[static_cast<std::size_t>(row * columns + column + 1)] = 0;
      column += width;
    }
  }
  gunichar at(int row, int column) const { return cells[static_cast<std::size_t>(row * columns + column)]; }
  int columns;
  std::vector<gunichar> cells;
};

TEST(TerminalSymbols, NeverWriteOffTheScreenAtAnySize) {
  std::mt19937 random(11);
  const std::vector<uint8_t> frame = random_frame(3);
  Abilities found({"TERM=xterm-256color", "LANG=C.UTF-8"}, &kForcedSymbols);
  for (int n = 0; n < 40; ++n) {
    // Widths run from 1 to 250 and heights from 1 to 80, so sizes that get the too-small message
    // are tried as well. The fixed seed repeats the same forty.
    const TerminalSize size = {1 + static_cast<int>(random() % 250), 1 + static_cast<int>(random() % 80), 0, 0};
    const TerminalLayout layout = terminal_plan_layout(found.abilities, size, kDoublePage);
    std::string out;
    terminal_encode_page(frame.data(), kNoText, layout, found.abilities, kPalette, &out);
    // Appended to the same bytes, so page and status line are played on one screen and the status
    // must fit too.
    terminal_encode_status("Hanread \xe2\x80\x94 doc.txt \xe2\x80\x94 12%", layout, found.abilities, kPalette, &out);
    SCOPED_TRACE(std::to_string(size.columns) + " x " + std::to_string(size.rows));
    ScreenModel(size.columns, size.rows).play(out, false);
  }
}

TEST(TerminalSymbols, ATooSmallTerminalGetsAMessage) {
  const std::vector<uint8_t> frame = random_frame(5);
  Abilities found({"TERM=xterm-256color", "LANG=C.UTF-8"}, &kForcedSymbols);
  const TerminalLayout layout = terminal_plan_layout(found.abilities, {80, 24, 0, 0}, kDoublePage);
  EXPECT_TRUE(layout.too_small);
  std::string out;
  terminal_encode_page(frame.data(), kNoText, layout, found.abilities, kPalette, &out);
  EXPECT_THAT(out, HasSubstr("Terminal too small"));
  EXPECT_THAT(out, HasSubstr("to 90 x 30 or more."));
  // The other side of the limit: a message naming a size that is still too small would send the
  // reader round in circles.
  EXPECT_FALSE(terminal_plan_layout(found.abilities, {90, 30, 0, 0}, kDoublePage).too_small)
      << "the size the message asks for";
}

TEST(TerminalSymbols, StayAsciiWithoutUtf8) {
  const std::vector<uint8_t> frame = random_frame(9);
  Abilities found({"TERM=xterm-256color", "LANG=C"}, &kForcedSymbols);
  const TerminalLayout layout = terminal_plan_layout(found.abilities, {120, 40, 0, 0}, kDoublePage);
  std::string out;
  terminal_encode_page(frame.data(), kNoText, layout, found.abilities, kPalette, &out);
  // The em dash in the status is three bytes from 0x80 up, so it has to be replaced and not passed
  // on.
  terminal_encode_status("Hanread \xe2\x80\x94 doc", layout, found.abilities, kPalette, &out);
  // char may be signed, in which case a byte such as 0xE2 would be negative and pass the test
  // without the cast.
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
    // The first byte tells the length, and the mask keeps its payload bits. E2 96 80 is three
    // bytes: 0xE2 & 0x0F = 2, then 0x16 and 0x00 are shifted in, which makes 0x2580. The input
    // must be valid UTF-8.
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
  // Wider than a colour needs, so that -1 stays apart from every 24-bit value, black included.
  int64_t ink = -1;  // -1: the terminal's default
  int64_t paper = -1;
};

// Follows SGR sequences and notes the colours in force at each character. Only reset and the 38;2
// and 48;2 forms are understood, so the output must come from a truecolor terminal; reverse video
// is ignored.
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
          // read_number stops on the ';' and the loop's ++at steps over it, so "38;2;255;255;0"
          // becomes five parameters.
          parameters.push_back(read_number(out, &at));
        }
        for (std::size_t k = 0; k < parameters.size(); ++k) {
          const int p = parameters[k];
          if (p == 0) now = CellColours{};
          if ((p == 38 || p == 48) && k + 4 < parameters.size() && parameters[k + 1] == 2) {
            const int64_t rgb = parameters[k + 2] << 16 | parameters[k + 3] << 8 | parameters[k + 4];
            (p == 38 ? now.ink : now.paper) = rgb;
            // Skips the colour's own numbers. Otherwise the 0 that ends yellow's 255;255;0 would
            // be taken for a reset.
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
  Abilities found({"TERM=xterm-256color", "COLORTERM=truecolor", "LANG=C.UTF-8"}, &kForcedSymbols);
  const TerminalLayout layout = terminal_plan_layout(found.abilities, {120, 40, 0, 0}, kDoublePage);
  std::string out;
  terminal_encode_page(frame.data(), kNoText, layout, found.abilities, kPalette, &out);
  const std::vector<CellColours> cells = colours_of_printed_cells(out);
  // The canvas of a 120 x 40 terminal is 120 x 38, so the count shows that each of its cells was
  // printed once and none was jumped over by moving the cursor.
  ASSERT_EQ(cells.size(), 120u * 38);
  for (const CellColours& cell : cells) {
    ASSERT_EQ(cell.ink, kPalette.ink);
    ASSERT_EQ(cell.paper, kPalette.paper);
  }
}

TEST(TerminalSymbols, TheLinuxConsoleGetsOnlyHalfBlocks) {
  const std::vector<uint8_t> frame = random_frame(13);
  Abilities found({"TERM=linux", "LANG=C.UTF-8"}, &kForcedSymbols);
  const TerminalLayout layout = terminal_plan_layout(found.abilities, {120, 40, 0, 0}, kDoublePage);
  std::string out;
  terminal_encode_page(frame.data(), kNoText, layout, found.abilities, kPalette, &out);
  for (uint32_t point : printed_code_points(out)) {
    // A space, the upper and lower halves, the full block, and the left and right halves.
    ASSERT_TRUE(point == ' ' || point == 0x2580 || point == 0x2584 || point == 0x2588 || point == 0x258C ||
                point == 0x2590)
        << std::hex << point;
  }
}

// Packs units into a page, using each line's count as the place for the next unit. The lines have
// to fit the fixed arrays of PageTextRows; the tests here pass at most seven, within 64 cells
// each.
PageTextRows page_of(const std::vector<std::vector<PageTextUnit>>& lines, int columns) {
  PageTextRows text{};
  text.columns = static_cast<uint16_t>(columns);
  text.line_count = static_cast<uint16_t>(lines.size());
  for (std::size_t line = 0; line < lines.size(); ++line) {
    for (const PageTextUnit& unit : lines[line]) text.lines[line].units[text.lines[line].count++] = unit;
  }
  return text;
}

// A page shape, a terminal size and the room expected. For sizes that are too small the last two
// fields are not compared.
struct TextRoomCase {
  TerminalTextShape page;
  TerminalSize size;
  bool too_small;
  int left_column;
  int line_step;
};

// The double-size page fits 80 x 24 with room to spread its lines; the native-size one
// needs 128 columns and its 14 lines with the status row.
TEST(TerminalText, NeedsTheRoomOfItsLines) {
  // The sizes sit on the limits: 64 x 8 holds seven lines and the status row, while 63 columns or
  // 7 rows do not. At 80 x 24 the margin is (80 - 64) / 2 = 8 and a step of 2 puts the lines on
  // rows 0 to 12.
  const TextRoomCase cases[] = {
      {kDoublePage, {80, 24, 0, 0}, false, 8, 2}, {kDoublePage, {64, 8, 0, 0}, false, 0, 1},
      {kDoublePage, {63, 24, 0, 0}, true, 0, 2},  {kDoublePage, {80, 7, 0, 0}, true, 8, 1},
      {{128, 14}, {128, 15, 0, 0}, false, 0, 1},  {{128, 14}, {127, 40, 0, 0}, true, 0, 2},
  };
  Abilities found({"TERM=xterm-256color", "LANG=C.UTF-8"});
  for (const TextRoomCase& c : cases) {
    const TerminalLayout layout = terminal_plan_layout(found.abilities, c.size, c.page);
    const std::string where = std::to_string(c.size.columns) + " x " + std::to_string(c.size.rows);
    EXPECT_EQ(layout.graphics, TerminalGraphics::kText) << where;
    EXPECT_EQ(layout.too_small, c.too_small) << where;
    if (!c.too_small) {
      EXPECT_EQ(layout.left_column, c.left_column) << where;
      EXPECT_EQ(layout.line_step, c.line_step) << where;
      continue;
    }
    std::string out;
    // No frame is needed for text, so null is passed.
    terminal_encode_page(nullptr, kNoText, layout, found.abilities, kPalette, &out);
    // One row more than the page has lines, for the status: 64 x 8 and 128 x 15.
    EXPECT_THAT(out, HasSubstr("to " + std::to_string(c.page.columns) + " x " + std::to_string(c.page.lines + 1) +
                               " or more."))
        << where;
  }
}

// The page's text as an 80 x 24 terminal that takes UTF-8 is sent it.
std::string text_page_bytes(const PageTextRows& text, TerminalLayout* layout) {
  // Hands the layout back too, because the callers need its left_column and line_step to find the
  // units on the screen.
  Abilities found({"TERM=xterm-256color", "LANG=C.UTF-8"});
  *layout = terminal_plan_layout(found.abilities, {80, 24, 0, 0}, kDoublePage);
  std::string out;
  terminal_encode_page(nullptr, text, *layout, found.abilities, kPalette, &out);
  return out;
}

// Each unit of line on row, at its cell from the column left.
void expect_units_at_their_cells(const ScreenModel& screen, const std::vector<PageTextUnit>& line, int row, int left) {
  // Moves on by the cells a unit claims, not by how wide the terminal draws it. A unit with
  // character 0 matches a blank cell.
  int column = left;
  for (const PageTextUnit& unit : line) {
    EXPECT_EQ(screen.at(row, column), unit.character) << "row " << row << " column " << column;
    column += unit.cells;
  }
}

// Every unit starts at its own cell, whether the terminal draws ambiguous characters
// (the shade, the smiley, the reference mark) narrow or wide; blanks stay blank.
TEST(TerminalText, EveryUnitStartsAtItsCell) {
  // Twelve cells in all. The shade claims one cell but may be drawn over two, and the reference
  // mark claims two but may fill one; without placing the next unit anew, the rest of the line
  // would shift.
  const std::vector<PageTextUnit> line = {{0xAC00, 2}, {0x2591, 1}, {0x203B, 2}, {'A', 1},
                                          {0, 2},      {0x263A, 1}, {0xD55C, 2}, {'z', 1}};
  TerminalLayout layout{};
  const std::string out = text_page_bytes(page_of({line, {}, line}, 64), &layout);
  for (bool ambiguous_wide : {false, true}) {
    ScreenModel screen(80, 24);
    screen.play(out, ambiguous_wide);
    for (int row : {0, 4}) expect_units_at_their_cells(screen, line, row, layout.left_column);
    for (int column = 0; column < 80; ++column) EXPECT_EQ(screen.at(2, column), 0u) << "an empty line stays empty";
  }
}

// Characters a whole number of 4,096 apart, wide, narrow and ambiguous ones, taken in
// turn: each is sent as itself, whatever character was sent before it.
TEST(TerminalText, CharactersFarApartAreEachSentAsThemselves) {
  std::vector<std::vector<PageTextUnit>> lines;
  // The starts lead to known characters: 0xC00 plus ten steps of 0x1000 is U+AC00, and the others
  // pass U+2591, U+203B and U+263A.
  for (uint32_t low : {0xC00u, 0x591u, 0x03Bu, 0x63Au}) {
    std::vector<PageTextUnit> line;
    int cells = 0;
    // The second round brings each character back after the others of its line have been sent. The
    // limit of 60 lets a wide unit end at cell 61 at most, inside the 64 of the page.
    for (int round = 0; round < 2; ++round) {
      for (uint32_t c = low; c < 0x10000 && cells < 60; c += 0x1000) {
        const GUnicodeType type = g_unichar_type(c);
        const bool mark = type == G_UNICODE_NON_SPACING_MARK || type == G_UNICODE_SPACING_MARK ||
                          type == G_UNICODE_ENCLOSING_MARK;
        // Left out are characters that cannot be printed, marks that take no cell of their own,
        // and the surrogates, which are not characters.
        if (!g_unichar_isprint(c) || mark || (c >= 0xD800 && c < 0xE000)) continue;
        const auto width = static_cast<uint8_t>(g_unichar_iswide(c) ? 2 : 1);
        line.push_back({c, width});
        cells += width;
      }
    }
    // Makes sure the filter above left enough characters to take turns.
    ASSERT_GT(line.size(), 8u);
    lines.push_back(line);
  }
  TerminalLayout layout{};
  const std::string out = text_page_bytes(page_of(lines, 64), &layout);
  for (bool ambiguous_wide : {false, true}) {
    ScreenModel screen(80, 24);
    screen.play(out, ambiguous_wide);
    for (std::size_t line = 0; line < lines.size(); ++line) {
      expect_units_at_their_cells(screen, lines[line], static_cast<int>(line) * layout.line_step, layout.left_column);
    }
  }
}

TEST(TerminalText, NeverWritesOffTheScreenAtAnySize) {
  std::mt19937 random(23);
  std::vector<PageTextUnit> line;
  while (line.size() < 32) line.push_back({0xAC00 + static_cast<uint32_t>(line.size()), 2});
  // Seven lines of 32 wide syllables fill all 64 columns, so a page drawn too far right or in too
  // few rows would run off the screen.
  const PageTextRows text = page_of(std::vector<std::vector<PageTextUnit>>(7, line), 64);
  Abilities found({"TERM=xterm-256color", "LANG=C.UTF-8"});
  for (int n = 0; n < 40; ++n) {
    // 1 to 150 columns and 1 to 40 rows lie on both sides of the 64 x 8 the page needs.
    const TerminalSize size = {1 + static_cast<int>(random() % 150), 1 + static_cast<int>(random() % 40), 0, 0};
    const TerminalLayout layout = terminal_plan_layout(found.abilities, size, kDoublePage);
    std::string out;
    terminal_encode_page(nullptr, text, layout, found.abilities, kPalette, &out);
    terminal_encode_status("Hanread \xe2\x80\x94 doc.txt \xe2\x80\x94 12%", layout, found.abilities, kPalette, &out);
    SCOPED_TRACE(std::to_string(size.columns) + " x " + std::to_string(size.rows));
    ScreenModel screen(size.columns, size.rows);
    screen.play(out, false);
  }
}

// A search's matches: inverted units in reverse video, and only those.
TEST(TerminalText, InvertedUnitsAreInReverseVideo) {
  // The third field marks a unit as inverted. The two inverted neighbours differ in width, and the
  // second line has nothing but an inverted unit.
  const PageTextRows text = page_of({{{'a', 1}, {'b', 1, true}, {0xAC00, 2, true}, {'d', 1}}, {{'e', 1, true}}}, 64);
  Abilities found({"TERM=xterm-256color", "LANG=C.UTF-8"});
  const TerminalLayout layout = terminal_plan_layout(found.abilities, {80, 24, 0, 0}, kDoublePage);
  std::string out;
  terminal_encode_page(nullptr, text, layout, found.abilities, kPalette, &out);
  // Neighbours share one run: reverse video goes on before b and off only after the syllable, with
  // nothing sent between them.
  EXPECT_THAT(out, HasSubstr("a\033[7mb\xEA\xB0\x80\033[27md"));
  // A run that reaches the end of its line is switched off as well.
  EXPECT_THAT(out, HasSubstr("\033[7me\033[27m"));
}

TEST(TerminalText, ShowsQuestionMarksWithoutUtf8) {
  const PageTextRows text = page_of({{{0xAC00, 2}, {'A', 1}, {0x2591, 1}}}, 64);
  Abilities found({"TERM=xterm-256color", "LANG=C"});
  const TerminalLayout layout = terminal_plan_layout(found.abilities, {80, 24, 0, 0}, kDoublePage);
  std::string out;
  terminal_encode_page(nullptr, text, layout, found.abilities, kPalette, &out);
  for (char c : out) ASSERT_LT(static_cast<unsigned char>(c), 0x80);
  // The wide syllable becomes two question marks, so the A stays in its own cell; the narrow shade
  // becomes one.
  EXPECT_THAT(out, HasSubstr("??A?"));
}

// The status line's text, on a terminal without colours.
std::string status_text(const char* status, int columns, bool utf8) {
  Abilities found({"TERM=dumb", utf8 ? "LANG=C.UTF-8" : "LANG=C"});
  // Without colours the line is marked by reverse video alone, and the text can be cut out between
  // that sequence and the reset.
  found.abilities.colours = CHAFA_CANVAS_MODE_FGBG;
  TerminalLayout layout{};
  // The layout is made by hand with only the status row and the width filled in; no page is
  // planned.
  layout.status_row = 9;
  layout.columns = columns;
  std::string out;
  terminal_encode_status(status, layout, found.abilities, kPalette, &out);
  // The 4 is the length of ESC [7m, so the text starts right behind it.
  const std::size_t start = out.find("\033[7m") + 4;
  return out.substr(start, out.rfind("\033[0m") - start);
}

TEST(TerminalStatus, ShowsOnlyWhatTheTerminalCanPrint) {
  // A document name in EUC-KR is not UTF-8: each byte shows as '?'.
  EXPECT_EQ(status_text("Hanread \xb0\xa1.txt", 20, true), "Hanread ??.txt     ");
  // A tab or ESC would move the cursor or begin a command, so each shows as '?', while the
  // harmless "[2J" stays. Seven characters and two blanks make nine: the last of the ten columns
  // is left free.
  EXPECT_EQ(status_text("a\tb\x1b[2J", 10, true), "a?b?[2J  ");
  EXPECT_EQ(status_text("x \xea\xb0\x80 y", 10, true), "x \xea\xb0\x80 y   ") << "a wide Hangul syllable";
  // One question mark for the wide syllable here, where the page's text shows two; the padding
  // makes up the width.
  EXPECT_EQ(status_text("x \xea\xb0\x80 y", 10, false), "x ? y    ");
  EXPECT_EQ(status_text("abcdefghij", 5, true), "abcd");
  // Four cells are usable and abc takes three, so the two-cell syllable is dropped and a blank
  // fills the rest.
  EXPECT_EQ(status_text("abc\xea\xb0\x80", 5, true), "abc ") << "a wide character that would not fit";
}

}  // namespace

namespace {

// Fills the caller's grid with one-cell units from ASCII rows and makes it one row taller than the
// text. Each count is reset first, so a grid can be filled again.
TextGrid& grid_of(const std::vector<std::string>& rows, TextGrid* grid) {
  grid->size = TextGridSize{20, static_cast<int16_t>(rows.size() + 1)};
  grid->line_count = static_cast<uint16_t>(rows.size());
  for (std::size_t line = 0; line < rows.size(); ++line) {
    grid->lines[line].count = 0;
    for (char c : rows[line]) grid->lines[line].units[grid->lines[line].count++] = {static_cast<uint32_t>(c), 1};
  }
  return *grid;
}

// The text view's page change: only the rows that changed are sent, each erased first,
// and in the terminal's own colours unless a palette is chosen.
TEST(TerminalTextView, RewritesOnlyTheRowsThatChanged) {
  // settings is shared by the whole program, so it is put back at the end. Only EXPECTs stand in
  // between, since a failed ASSERT would return before that.
  const Settings saved = settings;
  settings.view = ViewKind::kText;
  static TextGrid first;
  static TextGrid second;
  grid_of({"alpha", "beta", "gamma"}, &first);
  grid_of({"alpha", "beta", "delta"}, &second);
  second.lines[2].units[0].inverted = true;
  Abilities found({"TERM=xterm-256color", "COLORTERM=truecolor", "LANG=C.UTF-8"});
  std::string whole;
  // With no previous grid the whole screen is cleared and written; with first as the previous one,
  // below, only the differences go out.
  terminal_encode_grid(first, nullptr, found.abilities, DisplayPalette{0xFFFFFF, 0}, &whole);
  EXPECT_THAT(whole, HasSubstr("\033[2J"));
  std::string change;
  terminal_encode_grid(second, &first, found.abilities, DisplayPalette{0xFFFFFF, 0}, &change);
  EXPECT_THAT(change, Not(HasSubstr("alpha")));
  EXPECT_THAT(change, Not(HasSubstr("beta")));
  EXPECT_THAT(change, HasSubstr("\033[3;1H\033[2K\033[7md\033[27melta"));
  EXPECT_THAT(change, Not(HasSubstr("\033[2J")));
  EXPECT_THAT(whole + change, Not(HasSubstr("\033[38;"))) << "no colour is forced";
  ScreenModel screen(20, 4);
  // Played in one go, so the change lands on top of the first page as it would in a terminal.
  screen.play(whole + change, false);
  EXPECT_EQ(screen.at(2, 0), static_cast<gunichar>('d'));
  std::string chosen;
  // The third field marks the palette as chosen, and only then are its colours sent.
  terminal_encode_grid(first, nullptr, found.abilities, DisplayPalette{0xFFFF00, 0x0000AA, true}, &chosen);
  EXPECT_THAT(chosen, HasSubstr("\033[38;"));
  settings = saved;
}

}  // namespace
