// The text view's font: which font a pattern finds, the cell it gives, and units drawn
// on a canvas: centred in their cells, anti-aliased, inverted, and the same after the
// glyph cache has overflowed.
#include "platform/sdl/cell_font.h"

#include <gtest/gtest.h>

#include "platform/settings.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kInk = 0x102030;
constexpr uint32_t kPaper = 0xF0E0D0;
// What the canvas holds where nothing was drawn.
constexpr uint32_t kUntouched = 0x00FF00;
constexpr const char* kDefaultPattern = kDefaultFontPattern;

struct PatternCase {
  const char* pattern;
  const char* family;  // null: whatever fontconfig takes
  bool said_missing;
};

TEST(CellFont, FindsTheNamedFontAndSaysSoWhenThePatternMatchesNone) {
  const PatternCase cases[] = {
      {kDefaultPattern, "D2Coding", false},
      {"d2coding:pixelsize=30", "D2Coding", false},
      {"NoSuchFontAnywhere,D2Coding", "D2Coding", false},
      {"monospace", nullptr, false},
      {"sans-serif", nullptr, false},
      {":lang=ko", nullptr, false},
      {"NoSuchFontAnywhere", nullptr, true},
      {"NoSuchFontAnywhere:lang=ko", nullptr, true},
  };
  for (const PatternCase& c : cases) {
    testing::internal::CaptureStderr();
    const int status = cell_font_open(c.pattern);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_EQ(status, 0) << c.pattern << ": " << said;
    if (c.family != nullptr) {
      EXPECT_STREQ(cell_font_family(), c.family) << c.pattern;
    }
    EXPECT_NE(cell_font_file()[0], '\0') << c.pattern;
    EXPECT_EQ(said.find(std::string("no font matches HANREAD_FONT=") + c.pattern) != std::string::npos,
              c.said_missing)
        << c.pattern << ": " << said;
    if (c.said_missing) {
      EXPECT_NE(said.find(cell_font_family()), std::string::npos) << said;
    }
  }
  cell_font_close();
}

TEST(CellFont, RefusesWhatFontconfigCannotRead) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(cell_font_open("D2Coding:size=big"), kCellFontBadPattern);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("not a fontconfig pattern: D2Coding:size=big"),
            std::string::npos);
}

// D2Coding's "0" is half an em wide and its line about 1.15 em high, as FreeType
// rounds it.
struct SizeCase {
  const char* pattern;
  CellSize cell;
};

TEST(CellFont, TheCellIsTheAdvanceOfZeroByTheLineHeightAtThePatternsSizeOr20Pixels) {
  const SizeCase cases[] = {
      {kDefaultPattern, {10, 23}},
      {"D2Coding:pixelsize=40", {20, 46}},
      {"D2Coding:size=15", {8, 19}},  // 15 points at fontconfig's 75 dpi: 16 pixels
  };
  for (const SizeCase& c : cases) {
    ASSERT_EQ(cell_font_open(c.pattern), 0) << c.pattern;
    EXPECT_EQ(cell_font_cell().width, c.cell.width) << c.pattern;
    EXPECT_EQ(cell_font_cell().height, c.cell.height) << c.pattern;
  }
  cell_font_close();
}

TEST(CellFont, ShadesRunFromPaperToInkChannelByChannel) {
  const CellShades shades = cell_font_shades(kInk, kPaper);
  EXPECT_EQ(shades.level[0], kPaper);
  EXPECT_EQ(shades.level[255], kInk);
  EXPECT_EQ(shades.level[128], 0x808080u);
  for (int level = 1; level <= 255; ++level) {
    EXPECT_LE(shades.level[level] & 0xFF, shades.level[level - 1] & 0xFF);
    EXPECT_LE(shades.level[level] >> 16, shades.level[level - 1] >> 16);
  }
}

struct Box {
  int left;
  int top;
  int right;
  int bottom;
};

struct Canvas {
  int width;
  int height;
  std::vector<uint32_t> pixels;
  CellCanvas view;

  Canvas(int w, int h, int grid_x, int grid_y)
      : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, kUntouched) {
    view = {pixels.data(), w, w, h, grid_x, grid_y};
  }
  uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Where pixels differ from background inside box; left = right when none do.
Box ink_box(const Canvas& canvas, Box box, uint32_t background) {
  Box ink{box.right, box.bottom, box.left, box.top};
  for (int y = box.top; y < box.bottom; ++y) {
    for (int x = box.left; x < box.right; ++x) {
      if (canvas.at(x, y) == background) continue;
      ink = {std::min(ink.left, x), std::min(ink.top, y), std::max(ink.right, x + 1), std::max(ink.bottom, y + 1)};
    }
  }
  return ink;
}

// A row as the text view hands it: "0", "한" and "글" (the second inverted), then two
// blank cells, the second inverted.
struct Placed {
  int column;
  CellUnit unit;
};
const Placed kRow[] = {
    {0, {'0', 1, false}}, {1, {0xD55C, 2, false}}, {3, {0xAE00, 2, true}}, {5, {0, 1, false}}, {6, {0, 1, true}},
};

TEST(CellFont, DrawsEachUnitCentredInItsOwnCellsWithInkAndPaperSwappedWhereInverted) {
  ASSERT_EQ(cell_font_open(kDefaultPattern), 0);
  const CellSize cell = cell_font_cell();
  constexpr int kGridX = 3;
  constexpr int kGridY = 5;
  constexpr int kRowNumber = 1;
  Canvas canvas(kGridX + 9 * cell.width, kGridY + 3 * cell.height, kGridX, kGridY);
  const CellShades shades = cell_font_shades(kInk, kPaper);
  for (const Placed& placed : kRow) cell_font_draw(canvas.view, shades, placed.column, kRowNumber, placed.unit);

  const int top = kGridY + kRowNumber * cell.height;
  for (const Placed& placed : kRow) {
    const Box cells{kGridX + placed.column * cell.width, top, kGridX + (placed.column + placed.unit.cells) * cell.width,
                    top + cell.height};
    const uint32_t background = placed.unit.inverted ? kInk : kPaper;
    const uint32_t foreground = placed.unit.inverted ? kPaper : kInk;
    EXPECT_EQ(canvas.at(cells.left, cells.top), background) << placed.column;
    EXPECT_EQ(canvas.at(cells.right - 1, cells.bottom - 1), background) << placed.column;
    const Box ink = ink_box(canvas, cells, background);
    if (placed.unit.character == 0) {
      EXPECT_GE(ink.left, ink.right) << "a blank at " << placed.column << " shows ink";
      continue;
    }
    ASSERT_LT(ink.left, ink.right) << "nothing drawn at " << placed.column;
    EXPECT_LE(std::abs((ink.left - cells.left) - (cells.right - ink.right)), 1) << placed.column;
    int full = 0;
    int grey = 0;
    for (int y = cells.top; y < cells.bottom; ++y) {
      for (int x = cells.left; x < cells.right; ++x) {
        const uint32_t pixel = canvas.at(x, y);
        full += pixel == foreground;
        grey += pixel != foreground && pixel != background;
      }
    }
    EXPECT_GT(full, 0) << placed.column;
    EXPECT_GT(grey, 0) << "no anti-aliasing at " << placed.column;
  }
  // Nothing outside the row's cells.
  for (int y = 0; y < canvas.height; ++y) {
    for (int x = 0; x < canvas.width; ++x) {
      const bool in_row = y >= top && y < top + cell.height && x >= kGridX && x < kGridX + 7 * cell.width;
      if (!in_row) {
        ASSERT_EQ(canvas.at(x, y), kUntouched) << x << "," << y;
      }
    }
  }
  cell_font_close();
}

TEST(CellFont, CellsOffTheCanvasAreCutOff) {
  ASSERT_EQ(cell_font_open(kDefaultPattern), 0);
  const CellSize cell = cell_font_cell();
  Canvas canvas(cell.width * 3 / 2, cell.height / 2, 0, 0);
  const CellShades shades = cell_font_shades(kInk, kPaper);
  cell_font_draw(canvas.view, shades, 0, 0, {0xD55C, 2, false});
  cell_font_draw(canvas.view, shades, 5, 5, {0xD55C, 2, false});
  EXPECT_EQ(std::count(canvas.pixels.begin(), canvas.pixels.end(), kUntouched), 0);
  cell_font_close();
}

// DejaVu Sans Mono has no Hangul: the syllable comes from another font, centred in its
// two cells like the font's own glyphs, and is not the sign of a missing glyph that a
// character no font has gets.
TEST(CellFont, DrawsACharacterTheFontLacksFromAnotherFont) {
  ASSERT_EQ(cell_font_open("DejaVu Sans Mono"), 0);
  ASSERT_STREQ(cell_font_family(), "DejaVu Sans Mono");
  const CellSize cell = cell_font_cell();
  const CellShades shades = cell_font_shades(kInk, kPaper);
  Canvas hangul(2 * cell.width, cell.height, 0, 0);
  Canvas missing(2 * cell.width, cell.height, 0, 0);
  cell_font_draw(hangul.view, shades, 0, 0, {0xD55C, 2, false});
  cell_font_draw(missing.view, shades, 0, 0, {0x10FFFD, 2, false});
  const Box cells{0, 0, 2 * cell.width, cell.height};
  const Box ink = ink_box(hangul, cells, kPaper);
  ASSERT_LT(ink.left, ink.right);
  EXPECT_LE(std::abs(ink.left - (cells.right - ink.right)), 1);
  EXPECT_NE(hangul.pixels, missing.pixels);
  cell_font_close();
}

// More distinct characters than the cache keeps: every Hangul syllable and CJK
// ideograph of the BMP's main blocks.
TEST(CellFont, AGlyphDrawsTheSameAfterTheCacheHasOverflowed) {
  ASSERT_EQ(cell_font_open(kDefaultPattern), 0);
  const CellSize cell = cell_font_cell();
  const CellShades shades = cell_font_shades(kInk, kPaper);
  Canvas first(2 * cell.width, cell.height, 0, 0);
  Canvas later(2 * cell.width, cell.height, 0, 0);
  Canvas scratch(2 * cell.width, cell.height, 0, 0);
  const CellUnit han{0xD55C, 2, false};
  cell_font_draw(first.view, shades, 0, 0, han);
  for (uint32_t c = 0xAC00; c < 0xD7A4; ++c) cell_font_draw(scratch.view, shades, 0, 0, {c, 2, false});
  for (uint32_t c = 0x4E00; c < 0x6000; ++c) cell_font_draw(scratch.view, shades, 0, 0, {c, 2, false});
  cell_font_draw(later.view, shades, 0, 0, han);
  EXPECT_EQ(first.pixels, later.pixels);
  cell_font_close();
}

}  // namespace
