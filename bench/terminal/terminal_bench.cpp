// What a page costs in a terminal: encoding its frame as symbol art, sixels and kitty
// graphics, measured beside drawing the page into the frame buffer.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "font/font.h"
#include "platform/frame_buffer.h"
#include "platform/terminal/terminal_picture.h"
#include "screen/screen.h"
#include "text/render.h"

extern char** environ;

namespace {

constexpr std::size_t kWindowSize = 2000;
constexpr int16_t kPageHeight = 196;

// A page of Hangul prose with ASCII words, drawn once into the frame buffer.
std::vector<uint8_t> page_window() {
  std::string text;
  while (text.size() < kWindowSize) {
    text += "\xC7\xD1\xB1\xDB \xB9\xAE\xBC\xAD\xB8\xA6 \xC0\xD0\xB4\xC2 Hanread \xC7\xC1\xB7\xCE\xB1\xD7\xB7\xA5. ";
  }
  std::vector<uint8_t> window(text.begin(), text.begin() + kWindowSize);
  window.push_back(0);
  return window;
}

const std::vector<uint8_t>& drawn_window() {
  static std::vector<uint8_t> window;
  if (window.empty()) {
    screen_init();
    load_eng_font(HANREAD_BIN_DIR "/eng6x12.fnt");
    load_kor_font(HANREAD_BIN_DIR "/kor10x12.fnt");
    window = page_window();
    clear_screen(0);
    render_page(0, 0, kPageHeight, window.data(), window.data() + window.size() - 1);
  }
  return window;
}

void BM_RenderPage(benchmark::State& state) {
  const std::vector<uint8_t>& window = drawn_window();
  for (auto _ : state) {
    clear_screen(0);
    benchmark::DoNotOptimize(render_page(0, 0, kPageHeight, window.data(), window.data() + window.size() - 1));
  }
}
BENCHMARK(BM_RenderPage);

void encode(benchmark::State& state, std::vector<std::string> environment, const TerminalGraphics* forced,
            TerminalSize size) {
  drawn_window();
  std::vector<char*> pointers;
  for (std::string& entry : environment) pointers.push_back(entry.data());
  pointers.push_back(nullptr);
  TerminalAbilities abilities{};
  terminal_detect_abilities(pointers.data(), forced, &abilities);
  const TerminalLayout layout = terminal_plan_layout(abilities, size);
  std::string out;
  for (auto _ : state) {
    out.clear();
    terminal_encode_frame(frame_buffer, layout, abilities, display_palette, &out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(out.size());
  terminal_release_abilities(&abilities);
}

void BM_EncodeSymbols(benchmark::State& state) {
  encode(state, {"TERM=xterm-256color", "COLORTERM=truecolor", "LANG=C.UTF-8"}, nullptr,
         {static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 0, 0});
}
BENCHMARK(BM_EncodeSymbols)->Args({120, 40})->Args({200, 60});

void BM_EncodeSixel(benchmark::State& state) {
  encode(state, {"TERM=mlterm"}, nullptr, {120, 40, 8, 16});
}
BENCHMARK(BM_EncodeSixel);

void BM_EncodeKitty(benchmark::State& state) {
  encode(state, {"TERM=xterm-kitty"}, nullptr, {120, 40, 8, 16});
}
BENCHMARK(BM_EncodeKitty);

}  // namespace
