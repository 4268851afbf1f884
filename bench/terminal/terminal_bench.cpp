// What a page costs in a terminal: encoding it as text rows, symbol art, sixels and
// kitty graphics at three terminal sizes, with the bytes each sends, measured beside
// drawing the page into the frame buffer. Text includes laying the page's text out.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "font/font.h"
#include "platform/frame_buffer.h"
#include "platform/terminal/terminal_picture.h"
#include "screen/screen.h"
#include "text/page_text.h"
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

// The pixels of a cell where the terminal does not say: a common 8 x 16 font.
constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;

PageText& page_text() {
  static PageText text;
  return text;
}

void encode(benchmark::State& state, std::vector<std::string> environment, TerminalGraphics forced) {
  const std::vector<uint8_t>& window = drawn_window();
  const TerminalSize size = {static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), kCellWidth,
                             kCellHeight};
  std::vector<char*> pointers;
  for (std::string& entry : environment) pointers.push_back(entry.data());
  pointers.push_back(nullptr);
  TerminalAbilities abilities{};
  terminal_detect_abilities(pointers.data(), &forced, &abilities);
  PageText& text = page_text();
  lay_out_page_text(0, 0, kPageHeight, window.data(), &text);
  const TerminalLayout layout = terminal_plan_layout(abilities, size, {text.columns, text.line_count});
  std::string out;
  for (auto _ : state) {
    out.clear();
    if (forced == TerminalGraphics::kText) lay_out_page_text(0, 0, kPageHeight, window.data(), &text);
    terminal_encode_page(frame_buffer, text, layout, abilities, display_palette, &out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(out.size());
  state.counters["fallback"] = layout.graphics != forced || layout.too_small ? 1 : 0;
  terminal_release_abilities(&abilities);
}

void BM_EncodeText(benchmark::State& state) {
  encode(state, {"TERM=xterm-256color", "COLORTERM=truecolor", "LANG=C.UTF-8"}, TerminalGraphics::kText);
}
void BM_EncodeSymbols(benchmark::State& state) {
  encode(state, {"TERM=xterm-256color", "COLORTERM=truecolor", "LANG=C.UTF-8"}, TerminalGraphics::kSymbols);
}
void BM_EncodeSixel(benchmark::State& state) { encode(state, {"TERM=mlterm"}, TerminalGraphics::kSixel); }
void BM_EncodeKitty(benchmark::State& state) { encode(state, {"TERM=xterm-kitty"}, TerminalGraphics::kKitty); }

void terminal_sizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->Args({80, 24})->Args({120, 40})->Args({200, 60})->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_EncodeText)->Apply(terminal_sizes);
BENCHMARK(BM_EncodeSymbols)->Apply(terminal_sizes);
BENCHMARK(BM_EncodeSixel)->Apply(terminal_sizes);
BENCHMARK(BM_EncodeKitty)->Apply(terminal_sizes);

}  // namespace
