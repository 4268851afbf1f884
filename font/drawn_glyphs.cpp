// The glyph of every code drawn kept in the form the line writer takes, so that a page
// costs neither a glyph lookup nor scaling once a code has been drawn.
#include <cstdint>
#include <cstring>

#include "font/font.h"
#include "platform/settings.h"
#include "screen/blit.h"
#include "screen/glyph_line.h"
#include "support/wide_placeholder.h"

namespace {

static_assert(kEngGlyphHeight == kGlyphCellRows && kKorGlyphHeight == kGlyphCellRows);

constexpr int16_t kScale = build_variant::kGlyphScale;
static_assert(kKorGlyphWidth * kScale <= kGlyphCellMostWidth);

using DrawnForm = DrawnGlyph;
using drawn_detail::drawn;

// What the forms were made under.
struct MadeUnder {
  const uint8_t* eng;
  const uint8_t* kor;
  const uint8_t* ksx;
  SymbolGlyphs symbols;
  HanjaGlyphs hanja;
  bool placeholder_shown;
  bool operator==(const MadeUnder&) const = default;
};

MadeUnder made_under{};

MadeUnder current_conditions() {
  return MadeUnder{eng_font, kor_font, ksx_font, settings.symbols, settings.hanja,
                   is_shown_wide_placeholder(kWidePlaceholderLead, kWidePlaceholderTrail)};
}

// The `width` pixels of a packed row (leftmost in the first byte's high bit) from the
// highest bit down; the spare bits after them are dropped.
uint32_t row_pixels(const uint8_t* row, int16_t width) {
  const int16_t stride = bitmap_stride(width);
  uint32_t bits = 0;
  for (int16_t i = 0; i < stride; ++i) bits |= uint32_t{row[i]} << (24 - 8 * i);
  return bits & ~(~0u >> width);
}

// The glyph as drawn: through the build's scratch bitmap when it is doubled.
bool make_form(const uint8_t* glyph, int16_t width, uint8_t* scratch, DrawnForm* form) {
  if (glyph == nullptr) return false;
  const uint8_t* drawn = glyph;
  int16_t drawn_width = width;
  if constexpr (kScale == 2) {
    scale_glyph_2x(width, kGlyphCellRows, glyph, scratch);
    drawn = scratch;
    drawn_width = static_cast<int16_t>(2 * width);
  }
  const int16_t stride = bitmap_stride(drawn_width);
  for (int16_t row = 0; row < kGlyphCellRows; ++row) {
    form->rows[row] = row_pixels(drawn + row * kScale * stride, drawn_width);
  }
  return true;
}

#if HANREAD_NATIVE_SIZE
uint8_t* scratch_of(bool) { return nullptr; }
#else
uint8_t* scratch_of(bool two_byte) { return two_byte ? kor_scaled_glyph : eng_scaled_glyph; }
#endif

}  // namespace

namespace drawn_detail {
DrawnForms drawn;

const DrawnGlyph* make_unit_glyph(const uint8_t* unit, int16_t size) {
  const uint16_t code = drawn_code(unit, size);
  const bool two_byte = size == 2;
  const uint8_t* glyph = two_byte ? two_byte_glyph(unit[0], unit[1]) : eng_glyph(unit[0]);
  DrawnForm* form = &drawn.forms[drawn.made];
  const bool made = make_form(glyph, two_byte ? kKorGlyphWidth : kEngGlyphWidth, scratch_of(two_byte), form);
  drawn.places[code] = made ? static_cast<int32_t>(reinterpret_cast<char*>(form) - reinterpret_cast<char*>(&drawn))
                            : kDrawsNothing;
  drawn.placed[drawn.placed_count++] = code;
  drawn.made += made ? 1 : 0;
  return made ? form : nullptr;
}
}  // namespace drawn_detail

void forget_drawn_glyphs() {
  for (int32_t i = 0; i < drawn.placed_count; ++i) drawn.places[drawn.placed[i]] = drawn_detail::kNotMade;
  drawn.placed_count = 0;
  drawn.made = 0;
  made_under = current_conditions();
}

void refresh_drawn_glyphs() {
  if (!(current_conditions() == made_under)) forget_drawn_glyphs();
}
