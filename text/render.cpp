#include "text/render.h"

#include <climits>

#include "font/font.h"
#include "screen/blit.h"
#include "screen/blit_bitmap.h"
#include "screen/glyph_line.h"
#include "text/layout.h"

namespace {

// The line being laid out, its glyphs gathered in their drawn form and written when the
// line is done (or a glyph cut by the screen's edge must be drawn after them).
// No line yet: a row no page's line begins on.
constexpr int16_t kNoLine = INT16_MIN;

// The line being laid out, its glyphs gathered in their drawn form and written when the
// line is done (or a glyph cut by the screen's edge must be drawn after them).
struct PageLine {
  int16_t y;
  int32_t columns;
  GlyphLine glyphs;
};

void move_to_line(PageLine* line, int16_t y) {
  if (line->y == y) return;
  glyph_line_flush(&line->glyphs);
  line->y = y;
  glyph_line_begin(&line->glyphs, y, kLayout.glyph_scale);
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

// The width of the cell a unit of size bytes draws in.
constexpr int16_t box_width(int16_t size) { return size == 1 ? kLayout.single_byte_box_width : kLayout.two_byte_box_width; }

// A glyph wholly within the screen's columns joins its line; one cut at the left or
// right edge is blitted after the glyphs before it, so that the order of drawing holds.
void draw_unit(PageLine* line, int16_t x, int16_t y, const uint8_t* unit, int16_t size) {
  const DrawnGlyph* glyph = drawn_unit_glyph(unit, size);
  if (glyph == nullptr) return;
  const int16_t width = box_width(size);
  move_to_line(line, y);
  if (!glyph_cell_fits(x, width, line->columns)) {
    glyph_line_flush(&line->glyphs);
    blit_drawn(x, y, width, glyph->rows);
    return;
  }
  glyph_line_put_run(&line->glyphs, OneCell{glyph, x, width});
}

// The cells of a run's units, each unit's glyph looked up as it is reached. kSize 1 or 2
// for a run of units of that size alone, whose cells' edges follow from where the unit
// lies; 0 for a run of both, each unit's size found and the cells' edges counted.
template <int16_t kSize>
struct RunUnits {
  const uint8_t* units;
  const uint8_t* p;
  const uint8_t* end;
  int32_t run_x;
  int32_t last_x = 0;
  int32_t last_width = 0;
  int32_t first_x() const { return run_x; }
  bool more() const { return p < end; }
  const DrawnGlyph* next() {
    const auto size = kSize > 0 ? kSize : static_cast<int16_t>(next_char_unit(p, end) - p);
    const DrawnGlyph* glyph = drawn_unit_glyph(p, size);
    p += size;
    if constexpr (kSize == 0) {
      last_x += last_width;
      last_width = box_width(size);
    }
    return glyph;
  }
  int32_t x() const {
    if constexpr (kSize > 0) return run_x + static_cast<int32_t>(p - units - kSize) / kSize * box_width(kSize);
    return last_x;
  }
  int32_t width() const {
    if constexpr (kSize > 0) return box_width(kSize);
    return last_width;
  }
};

template <int16_t kSize>
RunUnits<kSize> run_units(const PlacedRun& run) {
  return RunUnits<kSize>{run.units, run.units, run.end, run.x, run.x, 0};
}

// A run of units: wholly within the columns, its glyphs join the line one after
// another, gathered kGroupLanes rows at a time; otherwise each unit goes its own way.
template <int kGroupLanes>
void draw_run(PageLine* line, const PlacedRun& run) {
  if (run.x < 0 || run.x + run.width > line->columns) {
    int16_t x = run.x;
    for (const uint8_t* p = run.units; p < run.end;) {
      const auto size = static_cast<int16_t>(next_char_unit(p, run.end) - p);
      draw_unit(line, x, run.y, p, size);
      x = static_cast<int16_t>(x + unit_advance(size));
      p += size;
    }
    return;
  }
  move_to_line(line, run.y);
  switch (run.sizes) {
    case kOneByteUnits:
      glyph_line_put_run<kGroupLanes>(&line->glyphs, run_units<1>(run));
      break;
    case kTwoByteUnits:
      glyph_line_put_run<kGroupLanes>(&line->glyphs, run_units<2>(run));
      break;
    default:
      glyph_line_put_run<kGroupLanes>(&line->glyphs, run_units<0>(run));
      break;
  }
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

// The page's layout and every glyph gathering step are inlined into the renderer, so
// that it can be compiled for processors with 256-bit vectors as well.
template <int kGroupLanes>
[[gnu::always_inline]] inline int16_t render_page_with(int16_t x0, int16_t top, int16_t height, const uint8_t* text,
                                                       const uint8_t* end) {
  refresh_drawn_glyphs();
  PageLine line;
  line.y = kNoLine;
  line.columns = glyph_line_columns();
  glyph_line_begin(&line.glyphs, kNoLine, kLayout.glyph_scale);
  const int16_t used = lay_out_page(x0, top, height, text, end,
                                    [&line](const PlacedRun& placed) { draw_run<kGroupLanes>(&line, placed); });
  glyph_line_flush(&line.glyphs);
  return used;
}

[[gnu::flatten]] int16_t render_page_in_lanes(int16_t x0, int16_t top, int16_t height, const uint8_t* text,
                                              const uint8_t* end) {
  return render_page_with<4>(x0, top, height, text, end);
}

#if defined(__x86_64__) || defined(__i386__)
[[gnu::flatten]] __attribute__((target("avx2"))) int16_t render_page_in_wide_lanes(int16_t x0, int16_t top,
                                                                                  int16_t height,
                                                                                  const uint8_t* text,
                                                                                  const uint8_t* end) {
  return render_page_with<8>(x0, top, height, text, end);
}
#else
constexpr auto render_page_in_wide_lanes = render_page_in_lanes;
#endif

}  // namespace

int16_t render_page_glyph_by_glyph(int16_t x0, int16_t top, int16_t height, const uint8_t* text, const uint8_t* end) {
  return lay_out_page(x0, top, height, text, end, blit_unit);
}

int16_t render_page(int16_t x0, int16_t top, int16_t height, const uint8_t* text, const uint8_t* end) {
  return glyph_instructions() == GlyphInstructions::kWideVectors ? render_page_in_wide_lanes(x0, top, height, text, end)
                                                                 : render_page_in_lanes(x0, top, height, text, end);
}
