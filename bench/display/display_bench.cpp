// Key press to frame on screen in a window. After a page-turning key the page loop
// draws the page into the frame buffer (render_page) and the sdl back-end presents it:
// converts the changed frame, uploads it to the texture and draws it scaled. Both are
// measured here side by side, on SDL's dummy video driver with the software renderer
// (so the scaling is done by the processor, the slow case), at whole window scales.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "font/font.h"
#include "platform/display.h"
#include "platform/frame_buffer.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/sdl/sdl_view.h"
#include "screen/screen.h"
#include "text/render.h"

namespace {

constexpr std::size_t kWindowSize = 2000;
constexpr int16_t kPageHeight = 196;

std::vector<uint8_t> page_text(const char* unit) {
  std::string text;
  while (text.size() < kWindowSize) text += unit;
  std::vector<uint8_t> window(text.begin(), text.begin() + kWindowSize);
  window.push_back(0);
  return window;
}

// Two different pages, as a page turn shows them.
struct Pages {
  std::vector<uint8_t> text[2];
  std::vector<uint8_t> frame[2];
};

const Pages& pages() {
  static Pages drawn;
  if (!drawn.frame[0].empty()) return drawn;
  screen_init();
  load_eng_font(HANREAD_BIN_DIR "/eng6x12.fnt");
  load_kor_font(HANREAD_BIN_DIR "/kor10x12.fnt");
  drawn.text[0] = page_text("\xC7\xD1\xB1\xDB \xB9\xAE\xBC\xAD\xB8\xA6 \xC0\xD0\xB4\xC2 Hanread. ");
  drawn.text[1] = page_text("\xC3\xA5\xC0\xBB \xB4\xDD\xB4\xC2\xB4\xD9 page two. ");
  for (int i = 0; i < 2; ++i) {
    clear_screen(0);
    render_page(0, 0, kPageHeight, drawn.text[i].data());
    drawn.frame[i].assign(frame_buffer, frame_buffer + kFrameBufferSize);
  }
  return drawn;
}

const DisplayBackend* open_window(int scale) {
  static bool started = false;
  const DisplayBackend* backend = sdl_display_backend();
  if (!started) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    if (backend->start() != 0) std::abort();
    started = true;
  }
  if (backend->enter_graphics() != 0) std::abort();
  SDL_SetWindowSize(sdl_backend_window(), kViewWidth * scale, kViewHeight * scale);
  return backend;
}

void BM_RenderPage(benchmark::State& state) {
  const Pages& drawn = pages();
  int page = 0;
  for (auto _ : state) {
    clear_screen(0);
    benchmark::DoNotOptimize(render_page(0, 0, kPageHeight, drawn.text[page].data()));
    page ^= 1;
  }
}
BENCHMARK(BM_RenderPage);

// Every present shows the other page: a changed frame, uploaded and drawn.
void BM_PresentPageChange(benchmark::State& state) {
  const Pages& drawn = pages();
  const DisplayBackend* backend = open_window(static_cast<int>(state.range(0)));
  int page = 0;
  for (auto _ : state) {
    backend->present(drawn.frame[page].data());
    page ^= 1;
  }
  state.SetLabel("window " + std::to_string(kViewWidth * state.range(0)) + "x" +
                 std::to_string(kViewHeight * state.range(0)));
  backend->leave_graphics();
}
BENCHMARK(BM_PresentPageChange)->Arg(1)->Arg(2)->Arg(3);

// The first step of a present: the frame as texture pixels.
void BM_ConvertFrame(benchmark::State& state) {
  const Pages& drawn = pages();
  static uint32_t pixels[kFrameWidth * kFrameHeight];
  const DisplayPalette colours = display_palette;
  int page = 0;
  for (auto _ : state) {
    frame_to_pixels(drawn.frame[page].data(), colours.ink, colours.paper, pixels);
    benchmark::DoNotOptimize(pixels);
    page ^= 1;
  }
}
BENCHMARK(BM_ConvertFrame);

// An ignored key presents the same frame again: compared, not uploaded or drawn.
void BM_PresentUnchangedFrame(benchmark::State& state) {
  const Pages& drawn = pages();
  const DisplayBackend* backend = open_window(2);
  backend->present(drawn.frame[0].data());
  for (auto _ : state) backend->present(drawn.frame[0].data());
  backend->leave_graphics();
}
BENCHMARK(BM_PresentUnchangedFrame);

}  // namespace
