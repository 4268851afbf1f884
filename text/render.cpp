#include "text/render.h"

#include "font/font.h"
#include "screen/blit.h"
#include "screen/blit_bitmap.h"
#include "screen/glyph_line.h"
#include "text/layout.h"

namespace {

// The glyphs of the line being laid out, in their drawn form, written together when
// the line is done. A line has at most a screen's width of single-byte cells; one that
// starts left of the screen is written in parts. Kept by the page being drawn, so that
// its count and top stay in registers.
constexpr int16_t kLineCells = 128;
struct LineCells {
  int16_t y = 0;
  int16_t count = 0;
  int32_t columns;
  GlyphCell* cells;
};

void write_line(LineCells* line) {
  write_glyph_line(line->y, kLayout.glyph_scale, line->cells, line->count);
  line->count = 0;
}

// The widest drawn glyph as a bitmap: 20 pixels, 3 bytes a row, 24 rows.
constexpr int16_t kMostBitmapStride = 3;
constexpr int16_t kMostBitmapRows = kGlyphCellRows * 2;

// A glyph that the screen's edge cuts goes through the build's blitter, which clips,
// as the bitmap its drawn rows make.
void blit_drawn(int16_t x, int16_t y, int16_t width, const uint32_t* rows) {
  uint8_t bitmap[kMostBitmapStride * kMostBitmapRows];
  const int16_t stride = bitmap_stride(width);
  const int16_t height = static_cast<int16_t>(kGlyphCellRows * kLayout.glyph_scale);
  for (int16_t row = 0; row < height; ++row) {
    const uint32_t pixels = rows[row / kLayout.glyph_scale];
    for (int16_t k = 0; k < stride; ++k) {
      bitmap[row * stride + k] = static_cast<uint8_t>(pixels >> (24 - 8 * k));
    }
  }
  blit_bitmap(x, y, width, height, bitmap);
}

// A glyph wholly within the screen's columns joins its line; one cut at the left or
// right edge is blitted after the glyphs before it, so that the order of drawing holds.
void draw_unit(LineCells* line, int16_t x, int16_t y, const uint8_t* unit, int16_t size) {
  const DrawnGlyph* glyph = drawn_unit_glyph(unit, size);
  if (glyph == nullptr) return;
  const int16_t width = size == 1 ? kLayout.single_byte_box_width : kLayout.two_byte_box_width;
  if (!glyph_cell_fits(x, width, line->columns)) {
    write_line(line);
    blit_drawn(x, y, width, glyph->rows);
    return;
  }
  if (line->count == kLineCells || line->y != y) write_line(line);
  line->y = y;
  line->cells[line->count++] = GlyphCell{x, width, glyph};
}

// A run of two-byte units: wholly within the columns, its glyphs join the line one
// after another; otherwise each unit goes its own way.
void draw_two_byte_run(LineCells* line, const PlacedRun& run) {
  constexpr int16_t width = kLayout.two_byte_box_width;
  if (!glyph_cell_fits(run.x, width, line->columns) ||
      !glyph_cell_fits(static_cast<int16_t>(run.x + (run.count - 1) * width), width, line->columns)) {
    for (int16_t i = 0; i < run.count; ++i) {
      draw_unit(line, static_cast<int16_t>(run.x + i * width), run.y, run.units + 2 * i, 2);
    }
    return;
  }
  if (line->y != run.y) write_line(line);
  line->y = run.y;
  // The count stays in a register while the run's cells are stored.
  int16_t count = line->count;
  const uint8_t* unit = run.units;
  int16_t x = run.x;
  for (int16_t i = 0; i < run.count; ++i, unit += 2, x = static_cast<int16_t>(x + width)) {
    const DrawnGlyph* glyph = drawn_unit_glyph(unit, 2);
    if (glyph == nullptr) continue;
    if (count == kLineCells) {
      line->count = count;
      write_line(line);
      count = 0;
    }
    line->cells[count++] = GlyphCell{x, width, glyph};
  }
  line->count = count;
}

// Every glyph on its own: looked up, scaled where the build doubles, and blitted.
void blit_unit(const PlacedUnit& placed) {
  const bool single = placed.size == 1;
  const uint8_t* glyph = single ? eng_glyph(placed.unit[0]) : two_byte_glyph(placed.unit[0], placed.unit[1]);
  if (glyph == nullptr) return;
  const int16_t width = single ? kEngGlyphWidth : kKorGlyphWidth;
  const int16_t scale = kLayout.glyph_scale;
  const uint8_t* bitmap = glyph;
#if !HANREAD_NATIVE_SIZE
  uint8_t* scratch = single ? eng_scaled_glyph : kor_scaled_glyph;
  scale_glyph_2x(width, kGlyphCellRows, glyph, scratch);
  bitmap = scratch;
#endif
  blit_bitmap(placed.x, placed.y, static_cast<int16_t>(width * scale), static_cast<int16_t>(kGlyphCellRows * scale),
              bitmap);
}

}  // namespace

int16_t render_page_glyph_by_glyph(int16_t x0, int16_t top, int16_t height, const uint8_t* text, const uint8_t* end) {
  return lay_out_page(x0, top, height, text, end, blit_unit);
}

int16_t render_page(int16_t x0, int16_t top, int16_t height, const uint8_t* text, const uint8_t* end) {
  refresh_drawn_glyphs();
  GlyphCell cells[kLineCells];
  LineCells line{.columns = glyph_line_columns(), .cells = cells};
  struct Placer {
    LineCells* line;
    void operator()(const PlacedUnit& placed) const { draw_unit(line, placed.x, placed.y, placed.unit, placed.size); }
    void operator()(const PlacedRun& run) const { draw_two_byte_run(line, run); }
  };
  const int16_t used = lay_out_page(x0, top, height, text, end, Placer{&line});
  write_line(&line);
  return used;
}
