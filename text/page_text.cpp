#include "text/page_text.h"

#include <iconv.h>

#include <algorithm>

#include "font/cp437.h"
#include "font/font_format.h"
#include "font/hanja.h"
#include "font/ks_character.h"
#include "platform/display.h"
#include "platform/settings.h"
#include "screen/screen.h"
#include "support/wide_placeholder.h"
#include "text/layout.h"
#include "text/render.h"

namespace {

// The text of the page on screen.
PageTextRows shown_text;

constexpr uint8_t kNarrowCells = 1;
constexpr uint8_t kWideCells = 2;
// The hollow box that the frame draws for a character KS X 1001 lacks: WHITE SQUARE.
constexpr uint32_t kWidePlaceholderCharacter = 0x25A1;

// A KS X 1001 code as Unicode, through glibc's EUC-KR; 0 when it stands for nothing.
uint32_t code_character(uint8_t lead, uint8_t trail) {
  static const iconv_t from_euc_kr = iconv_open("UTF-32LE", "EUC-KR");
  if (from_euc_kr == reinterpret_cast<iconv_t>(-1)) return 0;
  return ks_code_character(from_euc_kr, lead, trail);
}

// The syllable the Korean font draws for a code, found by the same index as its glyph
// (so a stray trail byte lands on the neighbouring row's syllable there too); 0 for none.
uint32_t syllable_character(uint8_t lead, uint8_t trail) {
  const int16_t index = ks_syllable_index(lead, trail);
  if (index < 0 || index >= kKorGlyphCount) return 0;
  return code_character(static_cast<uint8_t>(kHangulFirstLead + index / kKsTrailsPerLead),
                           static_cast<uint8_t>(kKsFirstTrail + index % kKsTrailsPerLead));
}

uint32_t two_byte_character(uint8_t lead, uint8_t trail) {
  if (is_shown_wide_placeholder(lead, trail)) return kWidePlaceholderCharacter;
  const int16_t hanja = hanja_index(lead, trail);
  if (hanja >= 0) {
    if (settings.hanja == HanjaGlyphs::kGlyph) return code_character(lead, trail);
    const uint16_t reading = hanja_reading(hanja);
    return syllable_character(static_cast<uint8_t>(reading >> 8), static_cast<uint8_t>(reading & 0xFF));
  }
  const uint32_t syllable = syllable_character(lead, trail);
  if (syllable != 0 || settings.symbols != SymbolGlyphs::kDrawn) return syllable;
  return code_character(lead, trail);
}

}  // namespace

PageTextUnit page_text_unit(const uint8_t* unit, int16_t size) {
  if (size == 1) return {static_cast<uint32_t>(cp437_to_unicode[unit[0]]), kNarrowCells};
  return {two_byte_character(unit[0], unit[1]), kWideCells};
}

void lay_out_page_text(int16_t x0, int16_t top, int16_t height, const uint8_t* text, const uint8_t* end,
                       PageTextRows* page) {
  page->line_count = static_cast<uint16_t>(std::min(height / kLayout.line_pitch, kPageTextLines));
  page->columns = static_cast<uint16_t>((screen_geometry.width - x0) / kLayout.two_byte_advance * kWideCells);
  for (PageTextLine& line : page->lines) line.count = 0;
  lay_out_page(x0, top, height, text, end, [page](const PlacedUnit& placed) {
    if (placed.line >= page->line_count) return;
    PageTextLine& line = page->lines[placed.line];
    if (line.count < kPageTextUnits) line.units[line.count++] = page_text_unit(placed.unit, placed.size);
  });
}

int16_t render_page_and_text(int16_t x0, int16_t top, int16_t height, const uint8_t* text, const uint8_t* end) {
  const int16_t used = render_page(x0, top, height, text, end);
  if (display_backend()->reads_page_text) {
    lay_out_page_text(x0, top, height, text, end, &shown_text);
    display_show_page_text(&shown_text);
  }
  return used;
}
