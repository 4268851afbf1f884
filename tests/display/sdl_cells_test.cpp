// The text view in the sdl back-end under SDL's dummy driver: where the page's glyphs
// land in the window's surface, the status row, what a page change and a resize do.
#include "platform/sdl/sdl_cells.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/bios.h"
#include "platform/display.h"
#include "platform/sdl/cell_font.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/settings.h"

namespace {

constexpr uint32_t kInk = 0x203040;
constexpr uint32_t kPaper = 0xE0D8C0;

struct Box {
  int left;
  int top;
  int right;
  int bottom;
};

class SdlCellsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    settings.view = ViewKind::kText;
    ASSERT_EQ(backend()->start(), 0);
  }
  static void TearDownTestSuite() { settings.view = ViewKind::kPage; }

  void SetUp() override {
    display_palette = {kInk, kPaper};
    display_use_backend(backend());
    display_show_page_status("STORY.TXT", nullptr, 42);
    ASSERT_EQ(backend()->enter_graphics(), 0);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }

  void TearDown() override {
    display_show_text_grid(nullptr);
    backend()->leave_graphics();
  }

  static const DisplayBackend* backend() { return sdl_window_backend(); }

  // A page for the window's grid: row r holds the units of kRows[r % 3] from the left.
  static TextGrid& page(uint32_t shift) {
    static TextGrid grid;
    static const std::vector<PageTextUnit> kRows[] = {
        {{'0', 1, false}, {0xD55C, 2, false}, {0xAE00, 2, true}, {' ', 1, false}, {'A', 1, false}},
        {},
        {{0, 1, false}, {0, 1, true}, {0x3131, 2, false}, {'g', 1, true}},
    };
    grid.size = backend()->text_grid_size();
    grid.line_count = static_cast<uint16_t>(grid.size.rows - 1);
    for (int r = 0; r < grid.line_count; ++r) {
      const std::vector<PageTextUnit>& units = kRows[(r + shift) % 3];
      grid.lines[r].count = static_cast<uint16_t>(units.size());
      for (std::size_t i = 0; i < units.size(); ++i) grid.lines[r].units[i] = units[i];
    }
    return grid;
  }

  static void present(const TextGrid& grid) {
    display_show_text_grid(&grid);
    backend()->present(nullptr);
  }

  struct Shown {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  };

  static Shown shown() {
    SDL_Surface* surface = SDL_GetWindowSurface(sdl_backend_window());
    Shown picture;
    picture.width = surface->w;
    picture.height = surface->h;
    for (int y = 0; y < surface->h; ++y) {
      const auto* row = reinterpret_cast<const uint8_t*>(surface->pixels) + y * surface->pitch;
      for (int x = 0; x < surface->w; ++x) {
        uint8_t r = 0;
        uint8_t g = 0;
        uint8_t b = 0;
        SDL_GetRGB(reinterpret_cast<const uint32_t*>(row)[x], surface->format, &r, &g, &b);
        picture.pixels.push_back(static_cast<uint32_t>(r) << 16 | g << 8 | b);
      }
    }
    return picture;
  }

  // Where the grid's cells lie: centred in the window.
  static Box cells_box(const Shown& picture, TextGridSize size, int column, int row, int cells) {
    const CellSize cell = cell_font_cell();
    const int left = (picture.width - size.columns * cell.width) / 2 + column * cell.width;
    const int top = (picture.height - size.rows * cell.height) / 2 + row * cell.height;
    return {left, top, left + cells * cell.width, top + cell.height};
  }

  static int pixels_unlike(const Shown& picture, Box box, uint32_t background) {
    int count = 0;
    for (int y = box.top; y < box.bottom; ++y) {
      for (int x = box.left; x < box.right; ++x) count += picture.at(x, y) != background;
    }
    return count;
  }
};

// Each unit's cells: the background of its kind everywhere on their edges and ink
// (or paper, inverted) inside them when it has a glyph; nothing drawn off the grid.
TEST_F(SdlCellsTest, DrawsEachUnitInItsCellsAndTheStatusInInkOnTheLastRow) {
  const TextGrid& grid = page(0);
  present(grid);
  const Shown picture = shown();
  const CellSize cell = cell_font_cell();
  EXPECT_EQ(grid.size.columns, picture.width / cell.width);
  EXPECT_EQ(grid.size.rows, picture.height / cell.height);
  for (int r = 0; r < grid.line_count; ++r) {
    int column = 0;
    const TextGridRow& line = grid.lines[r];
    for (int i = 0; i < line.count; ++i) {
      const PageTextUnit& unit = line.units[i];
      const Box box = cells_box(picture, grid.size, column, r, unit.cells);
      const uint32_t background = unit.inverted ? kInk : kPaper;
      const Box rim{box.left, box.top, box.right, box.top + 1};
      EXPECT_EQ(pixels_unlike(picture, rim, background), 0) << "row " << r << " unit " << i;
      const bool has_glyph = unit.character != 0 && unit.character != ' ';
      EXPECT_EQ(pixels_unlike(picture, box, background) > 0, has_glyph) << "row " << r << " unit " << i;
      column += unit.cells;
    }
    const Box rest = cells_box(picture, grid.size, column, r, grid.size.columns - column);
    EXPECT_EQ(pixels_unlike(picture, rest, kPaper), 0) << "row " << r;
  }
  const Box status = cells_box(picture, grid.size, 0, grid.size.rows - 1, grid.size.columns);
  EXPECT_EQ(pixels_unlike(picture, {status.left, status.top, status.right, status.top + 1}, kInk), 0);
  // Every character of this status takes one cell.
  int status_cells = 0;
  for (const char c : display_fitted_page_status(grid.size.columns)) status_cells += (c & 0xC0) != 0x80;
  EXPECT_GT(pixels_unlike(picture, cells_box(picture, grid.size, 0, grid.size.rows - 1, 8), kInk), 0);
  EXPECT_EQ(pixels_unlike(picture, cells_box(picture, grid.size, status_cells, grid.size.rows - 1,
                                             grid.size.columns - status_cells),
                          kInk),
            0);
  const Box whole = cells_box(picture, grid.size, 0, 0, grid.size.columns);
  const Box margins[] = {{0, 0, picture.width, whole.top}, {0, 0, whole.left, picture.height}};
  for (const Box& margin : margins) EXPECT_EQ(pixels_unlike(picture, margin, kPaper), 0);
}

// A page of random rows: a few units from a small set, so that rows and cells repeat
// from page to page, some inverted.
void fill_random_page(TextGrid* grid, std::mt19937* random) {
  static const PageTextUnit kUnits[] = {{'a', 1, false},    {'0', 1, false},    {' ', 1, false},
                                        {0, 1, false},      {0xD55C, 2, false}, {0xAE00, 2, true},
                                        {0x3131, 2, false}, {'g', 1, true}};
  for (int r = 0; r < grid->line_count; ++r) {
    TextGridRow& row = grid->lines[r];
    const int wanted = static_cast<int>((*random)() % 12);
    int cells = 0;
    row.count = 0;
    for (int i = 0; i < wanted; ++i) {
      const PageTextUnit& unit = kUnits[(*random)() % std::size(kUnits)];
      if (cells + unit.cells > grid->size.columns) break;
      row.units[row.count++] = unit;
      cells += unit.cells;
    }
  }
}

// Presenting page after page draws only the rows (and the status) that changed; for any
// run of pages, what the window shows must equal the last page drawn afresh.
TEST_F(SdlCellsTest, APageChangeLeavesWhatTheNewPageDrawnWholeShows) {
  std::mt19937 random(21);
  TextGrid& grid = page(0);
  for (int turn = 0; turn < 30; ++turn) {
    fill_random_page(&grid, &random);
    display_show_page_status("STORY.TXT", nullptr, static_cast<int>(random() % 3));
    present(grid);
    const Shown changed = shown();
    sdl_cells_redraw(sdl_backend_window());
    ASSERT_EQ(shown().pixels, changed.pixels) << "after page " << turn;
  }
}

// A resize to another grid is a key of its own, for the page to be laid out again; one
// that keeps the grid is redrawn at once, centred in the new size.
TEST_F(SdlCellsTest, AResizeToAnotherGridAsksForTheLayoutAndOneThatKeepsItRedraws) {
  const CellSize cell = cell_font_cell();
  present(page(0));
  const TextGridSize before = backend()->text_grid_size();
  SDL_SetWindowSize(sdl_backend_window(), before.columns * cell.width + cell.width / 2,
                    before.rows * cell.height + cell.height / 2);
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.scancode = SDL_SCANCODE_DOWN;
  SDL_PushEvent(&key);
  EXPECT_EQ(backend()->wait_key(), kBiosKeyDown);
  const Shown kept = shown();
  const Box first = cells_box(kept, before, 1, 0, 2);
  EXPECT_GT(pixels_unlike(kept, first, kPaper), 0);

  SDL_SetWindowSize(sdl_backend_window(), (before.columns + 3) * cell.width, before.rows * cell.height);
  EXPECT_EQ(backend()->wait_key(), kBiosGridChanged);
  EXPECT_EQ(backend()->text_grid_size().columns, before.columns + 3);
}

}  // namespace
