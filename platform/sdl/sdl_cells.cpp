#include "platform/sdl/sdl_cells.h"

#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/display.h"
#include "platform/sdl/cell_font.h"

namespace {

constexpr int kWideCells = 2;
constexpr int kStatusSize = 1024;

// What the window shows, to draw and send only the rows that changed.
struct ShownCells {
  SDL_Surface* surface;  // the surface drawn on; a new one (a resize) is drawn whole
  int width;
  int height;
  DisplayPalette palette;
  TextGridSize size;
  TextGridRow lines[kLargestTextGrid.rows - 1];
  char status[kStatusSize];
};

// Zero in the program image: a constructor would write its megabyte at every start.
constinit ShownCells shown{};
const TextGridRow kEmptyRow{};
// The rows changed by one present, as spans of pixel rows for the server.
SDL_Rect damage[kLargestTextGrid.rows + 1];

bool same_row(const TextGridRow& a, const TextGridRow& b) {
  return a.count == b.count && std::memcmp(a.units, b.units, sizeof a.units[0] * a.count) == 0;
}

CellShades surface_shades(const SDL_PixelFormat* format) {
  CellShades shades = cell_font_shades(display_palette.ink, display_palette.paper);
  for (uint32_t& level : shades.level) level = SDL_MapRGB(format, level >> 16 & 0xFF, level >> 8 & 0xFF, level & 0xFF);
  return shades;
}

// The grid centred in the surface.
CellCanvas canvas_of(SDL_Surface* surface, TextGridSize size) {
  const CellSize cell = cell_font_cell();
  return {static_cast<uint32_t*>(surface->pixels), surface->pitch / static_cast<int>(sizeof(uint32_t)), surface->w,
          surface->h, (surface->w - size.columns * cell.width) / 2, (surface->h - size.rows * cell.height) / 2};
}

// The row's units from the left edge on, blank cells after them to the grid's edge.
void draw_row(const CellCanvas& canvas, const CellShades& shades, int row, const TextGridRow& line, int columns) {
  int column = 0;
  for (int i = 0; i < line.count && column < columns; ++i) {
    const PageTextUnit& unit = line.units[i];
    cell_font_draw(canvas, shades, column, row, {unit.character, unit.cells, unit.inverted});
    column += unit.cells;
  }
  if (column < columns) cell_font_draw(canvas, shades, column, row, {0, static_cast<uint16_t>(columns - column), false});
}

// The status in ink across the whole last row.
void draw_status(const CellCanvas& canvas, const CellShades& shades, int row, const char* status, int columns) {
  int column = 0;
  for (const char* text = status; *text != '\0'; text = g_utf8_next_char(text)) {
    const gunichar character = g_utf8_get_char(text);
    const int cells = g_unichar_iswide(character) ? kWideCells : 1;
    if (column + cells > columns) break;
    cell_font_draw(canvas, shades, column, row, {character, static_cast<uint16_t>(cells), true});
    column += cells;
  }
  if (column < columns) cell_font_draw(canvas, shades, column, row, {0, static_cast<uint16_t>(columns - column), true});
}

void fill_surface(SDL_Surface* surface, const CellShades& shades) { SDL_FillRect(surface, nullptr, shades.level[0]); }

// Adds a row of cells to the damage, joined to the span before it when they touch.
void add_damage(int* count, const CellCanvas& canvas, int row) {
  const int height = cell_font_cell().height;
  const SDL_Rect rect = {0, canvas.grid_y + row * height, canvas.width, height};
  if (*count > 0 && damage[*count - 1].y + damage[*count - 1].h == rect.y) {
    damage[*count - 1].h += height;
    return;
  }
  damage[(*count)++] = rect;
}

// Draws what differs from what is shown (everything on a new surface or palette) and
// returns the damaged spans.
int draw_changes(SDL_Surface* surface, const TextGrid& grid, const char* status) {
  const bool whole = surface != shown.surface || surface->w != shown.width || surface->h != shown.height ||
                     shown.palette.ink != display_palette.ink || shown.palette.paper != display_palette.paper ||
                     shown.size.columns != grid.size.columns || shown.size.rows != grid.size.rows;
  const CellShades shades = surface_shades(surface->format);
  const CellCanvas canvas = canvas_of(surface, grid.size);
  if (whole) fill_surface(surface, shades);
  int count = 0;
  const int lines = grid.size.rows - 1;
  for (int row = 0; row < lines; ++row) {
    const TextGridRow& line = row < grid.line_count ? grid.lines[row] : kEmptyRow;
    if (!whole && same_row(line, shown.lines[row])) continue;
    draw_row(canvas, shades, row, line, grid.size.columns);
    shown.lines[row].count = line.count;
    std::memcpy(shown.lines[row].units, line.units, sizeof line.units[0] * line.count);
    add_damage(&count, canvas, row);
  }
  if (whole || std::strcmp(status, shown.status) != 0) {
    draw_status(canvas, shades, lines, status, grid.size.columns);
    std::snprintf(shown.status, sizeof shown.status, "%s", status);
    add_damage(&count, canvas, lines);
  }
  shown.surface = surface;
  shown.width = surface->w;
  shown.height = surface->h;
  shown.palette = display_palette;
  shown.size = grid.size;
  if (whole) {
    damage[0] = {0, 0, surface->w, surface->h};
    count = 1;
  }
  return count;
}

}  // namespace

int sdl_cells_start(const char* pattern) {
  const int status = cell_font_open(pattern);
  if (status == kCellFontBadPattern) std::exit(kExitBadSetting);
  return status;
}

TextGridSize sdl_cells_grid_size(int width, int height) {
  const CellSize cell = cell_font_cell();
  return {static_cast<int16_t>(width / cell.width), static_cast<int16_t>(height / cell.height)};
}

PixelSize sdl_cells_pixel_size(TextGridSize grid) {
  const CellSize cell = cell_font_cell();
  return {grid.columns * cell.width, grid.rows * cell.height};
}

void sdl_cells_present(SDL_Window* window, const TextGrid& grid) {
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface == nullptr || surface->format->BytesPerPixel != sizeof(uint32_t)) return;
  const std::string status = display_fitted_page_status(grid.size.columns);
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  const int count = draw_changes(surface, grid, status.c_str());
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (count > 0) SDL_UpdateWindowSurfaceRects(window, damage, count);
}

void sdl_cells_forget() { shown.surface = nullptr; }

void sdl_cells_redraw(SDL_Window* window) {
  sdl_cells_forget();
  const TextGrid* grid = display_text_grid();
  if (grid != nullptr) sdl_cells_present(window, *grid);
}
