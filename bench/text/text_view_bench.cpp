// The text view's figures beside the page view's: the document bytes a screen shows on
// Debian's Korean FAQ at 80 x 24 and the lines broken inside a word that fits a line;
// laying out a 200 x 60 page; the bytes a terminal is sent to change page at 80 x 24.
//   taskset -c 0,1 build/bench/text_view_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/hanread.h"
#include "app/view.h"
#include "document/document.h"
#include "font/font.h"
#include "platform/display.h"
#include "platform/dos_file.h"
#include "platform/settings.h"
#include "platform/terminal/terminal_picture.h"
#include "screen/screen.h"
#include "text/layout.h"
#include "text/text_view.h"

extern char** environ;

namespace {

constexpr const char* kFaq = "/usr/share/doc/debian/FAQ/debian-faq.ko.txt.gz";
constexpr TextGridSize kTerminal = {80, 24};
constexpr TextGridSize kLargeTerminal = {200, 60};
constexpr int16_t kPageHeight = 196;

void use_fonts() {
  static bool loaded = false;
  if (loaded) return;
  screen_init();
  for (const FontFile& font : kFontFiles) font.load((std::string(HANREAD_BIN_DIR "/") + font.name).c_str());
  loaded = true;
}

// The FAQ, unpacked once into /tmp; empty when the package is not installed.
const std::string& faq_path() {
  static const std::string path = [] {
    const std::string unpacked = "/tmp/hanread-bench-faq-" + std::to_string(getpid()) + ".txt";
    const std::string command = std::string("gzip -dc ") + kFaq + " > " + unpacked + " 2>/dev/null";
    if (std::system(command.c_str()) != 0) return std::string();
    std::atexit([] { std::remove(faq_path().c_str()); });
    return unpacked;
  }();
  return path;
}

// The FAQ open for the views, as the program opens it.
struct OpenFaq {
  OpenFaq() {
    use_fonts();
    file = dos_open(faq_path().c_str(), DosOpenMode::kReadBinary);
    dos_seek(file, 0, DosSeekOrigin::kEnd);
    size = static_cast<int32_t>(dos_tell(file));
    document_open(file, size, DocumentEncoding::kAuto);
    viewer.page_height = kPageHeight;
    viewer.lines_per_page = static_cast<int16_t>(kPageHeight / kLayout.line_pitch);
  }
  ~OpenFaq() {
    document_close();
    dos_close(file);
  }
  DosFile* file = nullptr;
  int32_t size = 0;
};

bool is_word_unit(const uint8_t* p, const uint8_t* end) {
  const auto size = next_char_unit(p, end) - p;
  return size == 2 || (size == 1 && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n');
}

// The cells of the word around at (at the start of a line that broke inside it).
int word_cells(const uint8_t* text, const uint8_t* at, const uint8_t* end) {
  const uint8_t* start = at;
  while (start > text && start[-1] != ' ' && start[-1] != '\t' && start[-1] != '\r' && start[-1] != '\n') --start;
  int cells = 0;
  for (const uint8_t* p = start; p < end && is_word_unit(p, end); p = next_char_unit(p, end)) {
    cells += static_cast<int>(next_char_unit(p, end) - p);
  }
  return cells;
}

// Lines of the page at place that break inside a word narrower than a line.
int words_broken_on_page(TextPlace place, int16_t columns, int16_t lines) {
  static uint8_t window[kLargestTextWindow + 1];
  const uint8_t* end = window + document_read_window(place, window, kLargestTextWindow);
  const TextViewText text{window, end, nullptr, nullptr, nullptr};
  int broken = 0;
  const uint8_t* line = window;
  for (int16_t i = 0; i < lines && line < end; ++i) {
    const uint8_t* next = text_view_line(text, line, columns, nullptr);
    if (next < end && next > window && is_word_unit(next, end) && (next[-1] >= 0x80 || is_word_unit(next - 1, end)) &&
        word_cells(window, next, end) <= columns) {
      ++broken;
    }
    line = next;
  }
  return broken;
}

// Pages through the FAQ in a view (0 the page view, 1 the text view at 80 x 24).
void BM_FaqBytesAScreen(benchmark::State& state) {
  if (faq_path().empty()) {
    state.SkipWithError("debian-faq-ko is not installed");
    return;
  }
  const bool text = state.range(0) == 1;
  settings.text_size = kTerminal;
  settings.symbols = text ? SymbolGlyphs::kDrawn : SymbolGlyphs::kBlank;
  OpenFaq faq;
  const View* view = text ? text_view() : page_view();
  int64_t pages = 0;
  int64_t broken = 0;
  for (auto _ : state) {
    pages = 0;
    broken = 0;
    for (ShownPage page = view->show_at(TextPlace{0, 0});; page = view->show_at(page.end)) {
      ++pages;
      if (text) broken += words_broken_on_page(page.start, kTerminal.columns, static_cast<int16_t>(kTerminal.rows - 1));
      if (!page.text_after) break;
    }
  }
  state.SetLabel(text ? "text view 80x24" : "page view");
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["bytes_a_screen"] = static_cast<double>(faq.size) / static_cast<double>(pages);
  if (text) state.counters["broken_inside_fitting_word"] = static_cast<double>(broken);
  settings.symbols = SymbolGlyphs::kBlank;
}
BENCHMARK(BM_FaqBytesAScreen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Korean prose with ASCII words, paragraphs of a few lines each.
std::vector<uint8_t> prose(std::size_t size) {
  std::string text;
  for (int n = 0; text.size() < size; ++n) {
    text += "\xC7\xD1\xB1\xDB \xB9\xAE\xBC\xAD\xB8\xA6 \xC0\xD0\xB4\xC2 Hanread \xC7\xC1\xB7\xCE\xB1\xD7\xB7\xA5, ";
    if (n % 12 == 11) text += "\r\n";
  }
  std::vector<uint8_t> bytes(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(size));
  bytes.push_back(0);
  return bytes;
}

void BM_LayOutTextViewPage200x60(benchmark::State& state) {
  use_fonts();
  settings.symbols = SymbolGlyphs::kDrawn;
  static TextGrid grid;
  const std::vector<uint8_t> window = prose(kLargestTextWindow);
  const TextViewText text{window.data(), window.data() + window.size() - 1, nullptr, nullptr, nullptr};
  int64_t bytes = 0;
  for (auto _ : state) {
    bytes += text_view_page(text, window.data(), kLargeTerminal, &grid) - window.data();
    benchmark::DoNotOptimize(grid);
  }
  state.counters["bytes_a_page"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
  settings.symbols = SymbolGlyphs::kBlank;
}
BENCHMARK(BM_LayOutTextViewPage200x60);

// The bytes sent to turn each page of the FAQ into the next in an 80 x 24 terminal, the
// status line included, on average and at most.
void BM_TerminalTextViewPageChange(benchmark::State& state) {
  if (faq_path().empty()) {
    state.SkipWithError("debian-faq-ko is not installed");
    return;
  }
  settings.text_size = kTerminal;
  settings.symbols = SymbolGlyphs::kDrawn;
  settings.view = ViewKind::kText;
  OpenFaq faq;
  std::vector<char*> environment;
  std::string entries[] = {"TERM=xterm-256color", "LANG=C.UTF-8"};
  for (std::string& entry : entries) environment.push_back(entry.data());
  environment.push_back(nullptr);
  TerminalAbilities abilities{};
  const TerminalGraphics text = TerminalGraphics::kText;
  terminal_detect_abilities(environment.data(), &text, &abilities);
  TerminalLayout layout{};
  layout.status_row = kTerminal.rows - 1;
  layout.columns = kTerminal.columns;
  static TextGrid shown;
  std::string out;
  std::size_t most = 0;
  int64_t total = 0;
  int64_t changes = 0;
  for (auto _ : state) {
    ShownPage page = text_view()->show_at(TextPlace{0, 0});
    shown = *display_text_grid();
    while (page.text_after) {
      page = text_view()->show_at(page.end);
      out.clear();
      terminal_encode_grid(*display_text_grid(), &shown, abilities, display_palette, &out);
      terminal_encode_status("Hanread \xE2\x80\x94 DEBIAN-FAQ.KO.TXT \xE2\x80\x94 UTF-8 \xE2\x80\x94 42%", layout,
                             abilities, display_palette, &out);
      shown = *display_text_grid();
      most = std::max(most, out.size());
      total += static_cast<int64_t>(out.size());
      ++changes;
    }
  }
  state.counters["bytes_a_change"] = static_cast<double>(total) / static_cast<double>(changes);
  state.counters["most_bytes"] = static_cast<double>(most);
  terminal_release_abilities(&abilities);
  settings.view = ViewKind::kPage;
  settings.symbols = SymbolGlyphs::kBlank;
}
BENCHMARK(BM_TerminalTextViewPageChange)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
