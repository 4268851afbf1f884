// The page renderer and the backward page finder on an arbitrary text window (the input,
// then the terminating NUL), in the build this target is compiled for.
//
// Checks: the renderer stays inside the text area and counts no byte past the NUL; a
// page that starts on text always moves on; the glyph settings change no page's extent;
// the finder's page lies in the window, holds the whole rest of it and is a full page
// unless it starts the window.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "platform/frame_buffer.h"
#include "platform/settings.h"
#include "screen/screen.h"
#include "text/layout.h"
#include "text/page_finder.h"
#include "text/render.h"

namespace {

// What the page loop passes.
constexpr int16_t kLeftEdge = 0;
constexpr int16_t kTopEdge = 0;

int16_t page_height() {
  return static_cast<int16_t>(screen_geometry.height / kLayout.line_pitch * kLayout.line_pitch);
}

int16_t lines_per_page() { return static_cast<int16_t>(page_height() / kLayout.line_pitch); }

// Nothing is lit below the page.
bool only_text_area_lit() {
  for (int16_t y = page_height(); y < screen_geometry.height; ++y) {
    const int32_t row = pixel_address(0, y);
    for (int32_t i = 0; i < screen_geometry.bytes_per_row; ++i) {
      if (frame_buffer[row + i] != 0) return false;
    }
  }
  return true;
}

int16_t render_from(const uint8_t* text, const uint8_t* end, int16_t height) {
  std::memset(frame_buffer, 0, sizeof frame_buffer);
  return render_page(kLeftEdge, kTopEdge, height, text, end);
}

void check_renderer(const FuzzWindow& window) {
  const int16_t used = render_from(window.begin(), window.end(), page_height());
  FUZZ_CHECK(used >= 0);
  FUZZ_CHECK(static_cast<std::size_t>(used) <= window.size);
  FUZZ_CHECK(window.size == 0 || used > 0);
  FUZZ_CHECK(only_text_area_lit());
  settings.symbols = SymbolGlyphs::kDrawn;
  settings.hanja = HanjaGlyphs::kGlyph;
  const int16_t used_with_glyphs = render_from(window.begin(), window.end(), page_height());
  settings.symbols = SymbolGlyphs::kBlank;
  settings.hanja = HanjaGlyphs::kReading;
  FUZZ_CHECK(used_with_glyphs == used);
  FUZZ_CHECK(only_text_area_lit());
}

void check_finder(const FuzzWindow& window) {
  const uint8_t* start = find_previous_page(kLeftEdge, window.begin(), window.end(), lines_per_page());
  FUZZ_CHECK(start >= window.begin());
  FUZZ_CHECK(start <= window.end());
  const auto rest = static_cast<std::size_t>(window.end() - start);
  FUZZ_CHECK(static_cast<std::size_t>(render_from(start, window.end(), page_height())) == rest);
  if (start != window.begin()) {
    const auto one_line_less = static_cast<int16_t>(page_height() - kLayout.line_pitch);
    FUZZ_CHECK(static_cast<std::size_t>(render_from(start, window.end(), one_line_less)) < rest);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz_use_screen_and_fonts();
  const FuzzWindow window = fuzz_window(data, size);
  check_renderer(window);
  check_finder(window);
  return 0;
}
