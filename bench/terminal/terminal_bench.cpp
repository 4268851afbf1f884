// What a page costs in a terminal: encoding it as text rows, symbol art, sixels, kitty
// graphics or iTerm2 images at three terminal sizes, with the bytes each sends, measured
// beside drawing the page into the frame buffer. Text includes laying the page's text out.
#include <benchmark/benchmark.h>

#include <chafa.h>

#include <string>
#include <vector>

#include "font/font.h"
#include "platform/frame_buffer.h"
#include "platform/terminal/terminal_picture.h"
#include "screen/screen.h"
#include "text/frame_text.h"
#include "text/render.h"

extern char** environ;

namespace {

constexpr std::size_t kWindowSize = 2000;
constexpr int16_t kPageHeight = 196;

// A page of Hangul prose with ASCII words, drawn once into the frame buffer.
std::vector<uint8_t> page_window() {
  // The piece is 35 bytes, so the loop stops after 58 copies at 2030 bytes. The cut at 2000 then
  // falls after the first word and space of the last copy (57 x 35 = 1995, plus 5), so no two-byte
  // character is split.
  std::string text;
  while (text.size() < kWindowSize) {
    text += "\xC7\xD1\xB1\xDB \xB9\xAE\xBC\xAD\xB8\xA6 \xC0\xD0\xB4\xC2 Hanread \xC7\xC1\xB7\xCE\xB1\xD7\xB7\xA5. ";
  }
  std::vector<uint8_t> window(text.begin(), text.begin() + kWindowSize);
  // The zero is one byte past the text. Callers pass data() + size() - 1 as the end, which points
  // at this zero, so it is not counted as text.
  window.push_back(0);
  return window;
}

// The first caller pays for the setup: screen and fonts must be ready before the page is rendered.
// Later calls only return the window, and the encoders rely on the page still standing in the
// frame buffer.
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
    // Clearing is part of the measured time. Each round leaves the same page behind, so the
    // encoding cases can run after this one.
    clear_screen(0);
    benchmark::DoNotOptimize(render_page(0, 0, kPageHeight, window.data(), window.data() + window.size() - 1));
  }
}
BENCHMARK(BM_RenderPage);

// The pixels of a cell where the terminal does not say: a common 8 x 16 font.
constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;

PageTextRows& page_text() {
  static PageTextRows text;
  return text;
}

// The environment is taken by value because the pointers below need writable strings that outlive
// the detection.
void encode(benchmark::State& state, std::vector<std::string> environment, TerminalGraphics forced) {
  const std::vector<uint8_t>& window = drawn_window();
  const TerminalSize size = {static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), kCellWidth,
                             kCellHeight};
  std::vector<char*> pointers;
  for (std::string& entry : environment) pointers.push_back(entry.data());
  // The array ends with a null pointer, as environ does.
  pointers.push_back(nullptr);
  TerminalAbilities abilities{};
  terminal_detect_abilities(pointers.data(), &forced, &abilities);
  PageTextRows& text = page_text();
  // The plan below needs the text's columns and line count, so the rows are laid out once before
  // timing, whatever the form.
  lay_out_page_text(0, 0, kPageHeight, window.data(), window.data() + window.size() - 1, &text);
  const TerminalLayout layout = terminal_plan_layout(abilities, size, {text.columns, text.line_count});
  std::string out;
  for (auto _ : state) {
    out.clear();
    // Only the text form pays for layout in the timed loop; the others are handed the rows laid
    // out above.
    if (forced == TerminalGraphics::kText) lay_out_page_text(0, 0, kPageHeight, window.data(), window.data() + window.size() - 1, &text);
    terminal_encode_page(frame_buffer, text, layout, abilities, display_palette, &out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(out.size());
  // 1 means the plan chose another form than the one asked for, or found the terminal too small,
  // so the time is not that of the form in the case's name.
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
void BM_EncodeIterm2(benchmark::State& state) {
  encode(state, {"TERM=xterm-256color", "TERM_PROGRAM=iTerm.app"}, TerminalGraphics::kIterm2);
}

// The kitty page as it was sent before PNG: the frame enlarged to 640 x 400 RGBA and
// encoded by libchafa, base64 and all, whatever the terminal's size.
void BM_EncodeKittyRgbaBefore(benchmark::State& state) {
  // Called for its effect on the frame buffer; the returned window is not needed.
  drawn_window();
  constexpr int kWidth = 640;
  constexpr int kHeight = 400;
  constexpr int kRgba = 4;
  static uint8_t dots[kFramePixelWidth * kFramePixelHeight];
  std::vector<uint8_t> pixels(static_cast<std::size_t>(kWidth) * kHeight * kRgba);
  char term[] = "TERM=xterm-kitty";
  char* environment[] = {term, nullptr};
  ChafaTermInfo* info = chafa_term_db_detect(chafa_term_db_get_default(), environment);
  ChafaCanvasConfig* config = chafa_canvas_config_new();
  // 640 / 8 by 400 / 16 gives 80 x 25 cells, which cover the enlarged picture exactly.
  chafa_canvas_config_set_geometry(config, kWidth / kCellWidth, kHeight / kCellHeight);
  chafa_canvas_config_set_cell_geometry(config, kCellWidth, kCellHeight);
  chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_KITTY);
  std::size_t bytes = 0;
  for (auto _ : state) {
    frame_buffer_unpack(frame_buffer, 0xFF, 0x00, dots);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        uint8_t* pixel = &pixels[(static_cast<std::size_t>(y) * kWidth + x) * kRgba];
        // Each dot row is used twice: y 0 and 1 read row 0, y 399 reads row 199. Columns are taken
        // one to one.
        pixel[0] = pixel[1] = pixel[2] = dots[(y / 2) * kFramePixelWidth + x];
        pixel[3] = 0xFF;
      }
    }
    // A new canvas each round, so making and freeing it is timed too.
    ChafaCanvas* canvas = chafa_canvas_new(config);
    chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, pixels.data(), kWidth, kHeight,
                                 kWidth * kRgba);
    GString* encoded = chafa_canvas_print(canvas, info);
    // The length is read before the string is freed along with its characters.
    bytes = encoded->len;
    g_string_free(encoded, TRUE);
    chafa_canvas_unref(canvas);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  chafa_canvas_config_unref(config);
  chafa_term_info_unref(info);
}
BENCHMARK(BM_EncodeKittyRgbaBefore)->Unit(benchmark::kMicrosecond);

// The pairs are columns and rows, read as range(0) and range(1) in encode; 80 x 24 at 8 x 16 is
// 640 x 384 pixels.
void terminal_sizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->Args({80, 24})->Args({120, 40})->Args({200, 60})->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_EncodeText)->Apply(terminal_sizes);
BENCHMARK(BM_EncodeSymbols)->Apply(terminal_sizes);
BENCHMARK(BM_EncodeSixel)->Apply(terminal_sizes);
BENCHMARK(BM_EncodeKitty)->Apply(terminal_sizes);
BENCHMARK(BM_EncodeIterm2)->Apply(terminal_sizes);

}  // namespace
