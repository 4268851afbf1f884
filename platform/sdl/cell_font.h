// The window's text view draws its page on a grid of character cells in a font of the
// screen: found through fontconfig, rasterised by FreeType with grey-level
// anti-aliasing, each glyph rendered once and kept. A character the font lacks is drawn
// from the best font fontconfig lists for the pattern that has it.
#pragma once

#include <cstdint>

// The size a pattern that names none gets, in pixels.
inline constexpr int kCellFontDefaultPixels = 20;

// Opens the font that a fontconfig pattern names, replacing the one open before. A
// pattern that matches no font is said on stderr, and fontconfig's best match is
// taken. Returns 0; with a message, kCellFontBadPattern for a pattern fontconfig cannot
// read and -1 when no font can be opened.
inline constexpr int kCellFontBadPattern = -2;
int cell_font_open(const char* pattern);
void cell_font_close();

// The family and the file of the open font.
const char* cell_font_family();
const char* cell_font_file();

// A cell: the advance of "0" by the font's line height, in pixels.
struct CellSize {
  int width;
  int height;
};
CellSize cell_font_cell();

// 32-bit pixels to draw on, and where the grid's first cell lies on them.
struct CellCanvas {
  uint32_t* pixels;
  int pitch;  // pixels from one row to the next
  int width;
  int height;
  int grid_x;
  int grid_y;
};

// The pixel of each grey level from paper (0) to ink (255), in the canvas's format.
struct CellShades {
  uint32_t level[256];
};
// The levels between paper and ink (both 0xRRGGBB), mixed channel by channel.
CellShades cell_font_shades(uint32_t ink, uint32_t paper);

// One unit of a row: its character (0 for a blank cell), the cells it takes, and
// whether it is drawn with ink and paper swapped.
struct CellUnit {
  uint32_t character;
  uint16_t cells;
  bool inverted;
};

// Draws the unit on its cells from the column of the row on: paper, then the glyph
// centred on them and cut to them. Cells outside the canvas are left out.
void cell_font_draw(const CellCanvas& canvas, const CellShades& shades, int column, int row, CellUnit unit);
