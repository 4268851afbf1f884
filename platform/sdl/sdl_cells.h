// The window's text view: the page's grid of cells drawn with the cell font straight
// into the window's own surface, centred on paper, the last row the status line in
// ink; a present sends the server only the rows that changed.
#pragma once

#include <SDL.h>

#include "platform/text_grid.h"

// Opens the font the pattern names (see cell_font.h); -1 when there is none. A
// pattern fontconfig cannot read ends the run as any bad setting does.
int sdl_cells_start(const char* pattern);

// The grid of cells a drawable of width x height pixels holds.
TextGridSize sdl_cells_grid_size(int width, int height);

// The pixels a grid of cells takes.
struct PixelSize {
  int width;
  int height;
};
PixelSize sdl_cells_pixel_size(TextGridSize grid);

// Shows the grid and the page status in the window.
void sdl_cells_present(SDL_Window* window, const TextGrid& grid);

// Shows again what was last presented, all of it (after an expose or a resize).
void sdl_cells_redraw(SDL_Window* window);

// Forgets what the window showed: it is gone (a surface made later may lie at the same
// address, and must be drawn whole).
void sdl_cells_forget();
