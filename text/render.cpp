#include "text/render.h"

#include "font/font.h"
#include "screen/blit.h"
#include "screen/blit_bitmap.h"
#include "text/layout.h"

namespace {

// The bitmap that the blitter draws for a font glyph: the glyph itself at font size, or
// the glyph doubled into its font's scratch bitmap, which is reused for every glyph.
const uint8_t* bitmap_to_draw(const uint8_t* glyph, int16_t glyph_width, int16_t glyph_height, uint8_t* scratch) {
  if constexpr (build_variant::kNativeSize) {
    return glyph;
  }
  scale_glyph_2x(glyph_width, glyph_height, glyph, scratch);
  return scratch;
}

void draw_glyph(int16_t x, int16_t y, const uint8_t* glyph, int16_t glyph_width, int16_t glyph_height,
                uint8_t* scratch) {
  if (glyph == nullptr) {
    return;
  }
  blit_bitmap(x, y, static_cast<int16_t>(glyph_width * kLayout.glyph_scale),
              static_cast<int16_t>(glyph_height * kLayout.glyph_scale),
              bitmap_to_draw(glyph, glyph_width, glyph_height, scratch));
}

// Every two-byte glyph, from kor10x12.fnt or ksx1001.fnt, is 10x12 and so is doubled
// into the Korean font's scratch bitmap.
#if HANREAD_NATIVE_SIZE
// Drawn straight from the font: no scratch bitmaps.
uint8_t* const eng_scratch = nullptr;
uint8_t* const kor_scratch = nullptr;
#else
uint8_t*& eng_scratch = eng_scaled_glyph;
uint8_t*& kor_scratch = kor_scaled_glyph;
#endif

void draw_unit(int16_t x, int16_t y, const uint8_t* unit, int16_t size) {
  if (size == 1) {
    draw_glyph(x, y, eng_glyph(unit[0]), kEngGlyphWidth, kEngGlyphHeight, eng_scratch);
  } else {
    draw_glyph(x, y, two_byte_glyph(unit[0], unit[1]), kKorGlyphWidth, kKorGlyphHeight, kor_scratch);
  }
}

}  // namespace

int16_t render_page(int16_t x0, int16_t top, int16_t height, const uint8_t* text, const uint8_t* end) {
  return lay_out_page(x0, top, height, text, end,
                      [](const PlacedUnit& placed) { draw_unit(placed.x, placed.y, placed.unit, placed.size); });
}
