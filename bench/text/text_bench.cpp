// Text layout costs, per build: drawing a page, finding the page behind a position,
// and paging through a whole document against merely reading it through the same
// windows, and through the same text in UTF-8 against EUC-KR. The peak-memory cases
// page through a 1 MB and a 1 GB document, in EUC-KR and in UTF-8; the page loop's
// memory must not grow with the document.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/hanread.h"
#include "app/view.h"
#include "bookmark/bookmark.h"
#include "document/document.h"
#include "font/font.h"
#include "platform/display.h"
#include "platform/dos_file.h"
#include "platform/frame_buffer.h"
#include "platform/settings.h"
#include "search/search.h"
#include "screen/glyph_line.h"
#include "screen/screen.h"
#include "text/layout.h"
#include "text/page_finder.h"
#include "text/render.h"

namespace {

constexpr std::size_t kWindowSize = 2000;
constexpr int16_t kPageHeight = 196;
constexpr int16_t kLinesPerPage = kPageHeight / kLayout.line_pitch;
constexpr int64_t kMegabyte = 1 << 20;

void use_fonts() {
  static bool loaded = false;
  if (loaded) return;
  screen_init();
  load_eng_font(HANREAD_BIN_DIR "/eng6x12.fnt");
  load_kor_font(HANREAD_BIN_DIR "/kor10x12.fnt");
  loaded = true;
}

// Reproducible text: short and long lines of Hangul, now and then a Hanja, ASCII words
// and numbers, CR LF line ends, and a paragraph without a break every so often.
std::string sample_text(std::size_t size) {
  std::string text;
  uint32_t state = 12345;
  auto next = [&state](uint32_t range) {
    state = state * 1103515245u + 12345u;
    return (state >> 16) % range;
  };
  while (text.size() < size) {
    const uint32_t words = next(10) == 0 ? 200 : 3 + next(12);
    for (uint32_t w = 0; w < words; ++w) {
      const uint32_t kind = next(10);
      const uint32_t letters = 1 + next(5);
      for (uint32_t i = 0; i < letters; ++i) {
        if (kind < 6) {
          text += static_cast<char>(0xB0 + next(25));
          text += static_cast<char>(0xA1 + next(94));
        } else if (kind == 6) {
          text += static_cast<char>(0xCA + next(52));
          text += static_cast<char>(0xA1 + next(94));
        } else {
          text += static_cast<char>('a' + next(26));
        }
      }
      text += ' ';
    }
    text += "\r\n";
  }
  text.resize(size);
  return text;
}

std::vector<uint8_t> nul_terminated(const std::string& text) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0);
  return bytes;
}

using PageRenderer = int16_t (*)(int16_t, int16_t, int16_t, const uint8_t*, const uint8_t*);

// Draws a window of the piece repeated as a page, once an iteration: with the
// renderer, or glyph by glyph as it drew before (argument 1), side by side; arguments 2
// and 3 are the renderer with the instructions every processor has, and with the byte
// shuffle but not the wide vectors.
void render_page_of(benchmark::State& state, const std::string& piece) {
  const PageRenderer render = state.range(0) == 1 ? render_page_glyph_by_glyph : render_page;
  constexpr const char* kLabels[] = {"drawn forms, line words", "glyph by glyph", "drawn forms, base instructions",
                                     "drawn forms, byte shuffle"};
  state.SetLabel(kLabels[state.range(0)]);
  const GlyphInstructions chosen = glyph_instructions();
  if (state.range(0) >= 2) {
    const auto wanted = state.range(0) == 2 ? GlyphInstructions::kBase : GlyphInstructions::kByteShuffle;
    if (!glyph_instructions_available(wanted)) {
      state.SkipWithError("not on this processor");
      return;
    }
    glyph_use_instructions(wanted);
  }
  use_fonts();
  std::string text;
  while (text.size() < kWindowSize) text += piece;
  const std::vector<uint8_t> window = nul_terminated(text.substr(0, kWindowSize));
  int64_t bytes = 0;
  for (auto _ : state) {
    bytes += render(0, 0, kPageHeight, window.data(), window.data() + window.size() - 1);
  }
  glyph_use_instructions(chosen);
  state.SetBytesProcessed(bytes);
}

void BM_RenderDenseHangulPage(benchmark::State& state) { render_page_of(state, "\xC7\xD1\xB1\xDB\xB9\xAE\xBC\xAD"); }
BENCHMARK(BM_RenderDenseHangulPage)->DenseRange(0, 3);

std::vector<uint8_t> dense_hangul_window() {
  std::string text;
  while (text.size() < kWindowSize) text += "\xC7\xD1\xB1\xDB\xB9\xAE\xBC\xAD";
  return nul_terminated(text.substr(0, kWindowSize));
}

// The dense page's layout alone, as a page nobody sees is laid out.
void BM_LayOutDenseHangulPage(benchmark::State& state) {
  use_fonts();
  const std::vector<uint8_t> window = dense_hangul_window();
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        lay_out_page(0, 0, kPageHeight, window.data(), window.data() + window.size() - 1, [](const PlacedUnit&) {}));
  }
}
BENCHMARK(BM_LayOutDenseHangulPage);

// The floor under drawing the dense page: its frame, drawn once beforehand, copied row
// by row into the frame (each frame byte the page covers stored once).
void BM_CopyDrawnDenseHangulPage(benchmark::State& state) {
  use_fonts();
  const std::vector<uint8_t> window = dense_hangul_window();
  render_page(0, 0, kPageHeight, window.data(), window.data() + window.size() - 1);
  std::vector<uint8_t> drawn(frame_buffer, frame_buffer + kFrameBufferSize);
  const int rows = kPageHeight / kLayout.line_pitch * kLayout.cell_height;
  for (auto _ : state) {
    for (int line = 0; line < rows / kLayout.cell_height; ++line) {
      for (int row = 0; row < kLayout.cell_height; ++row) {
        const int offset = frame_buffer_row_offset(line * kLayout.line_pitch + row);
        std::memcpy(frame_buffer + offset, drawn.data() + offset, kFrameBytesPerRow);
      }
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CopyDrawnDenseHangulPage);

void BM_RenderAsciiPage(benchmark::State& state) {
  render_page_of(state, "The quick brown fox jumps over the lazy dog. ");
}
BENCHMARK(BM_RenderAsciiPage)->Arg(0)->Arg(1);

// A page of dialogue with symbols and Hanja, under the default glyphs (second argument
// 0) and with HANREAD_SYMBOLS=drawn and HANREAD_HANJA=glyph (1), side by side.
void BM_RenderSymbolsAndHanjaPage(benchmark::State& state) {
  use_fonts();
  const bool drawn = state.range(1) == 1;
  settings.symbols = drawn ? SymbolGlyphs::kDrawn : SymbolGlyphs::kBlank;
  settings.hanja = drawn ? HanjaGlyphs::kGlyph : HanjaGlyphs::kReading;
  if (drawn && ksx_font == nullptr) load_ksx_font(HANREAD_BIN_DIR "/ksx1001.fnt");
  render_page_of(state, "\xA1\xB0\xC7\xD1\xB1\xB9\xA1\xB1 \xA1\xA6 \xA1\xB8\xF9\xDB\xA1\xB9 \xA8\xE7 ");
  settings.symbols = SymbolGlyphs::kBlank;
  settings.hanja = HanjaGlyphs::kReading;
}
BENCHMARK(BM_RenderSymbolsAndHanjaPage)->ArgsProduct({{0, 1}, {0, 1}});

void BM_FindPreviousPage(benchmark::State& state) {
  use_fonts();
  const std::vector<uint8_t> window = nul_terminated(sample_text(kWindowSize));
  for (auto _ : state) {
    benchmark::DoNotOptimize(find_previous_page(0, window.data(), window.data() + window.size() - 1, kLinesPerPage));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kWindowSize));
}
BENCHMARK(BM_FindPreviousPage);

// A generated document in /tmp, removed when the benchmark ends.
struct Document {
  std::string path;
  int64_t size;
  DocumentEncoding encoding;
};

// The sample text's block of 1 MiB, in EUC-KR or in UTF-8, up to its last whole
// character.
std::string text_block(DocumentEncoding encoding) {
  std::string block = sample_text(static_cast<std::size_t>(kMegabyte));
  std::size_t whole = 0;
  for (std::size_t next = 0; next <= block.size(); next += static_cast<uint8_t>(block[next]) >= 0x80 ? 2 : 1) {
    whole = next;
    if (next == block.size()) break;
  }
  block.resize(whole);
  if (encoding == DocumentEncoding::kEucKr) return block;
  const iconv_t converter = iconv_open("UTF-8", "EUC-KR");
  std::string utf8(block.size() * 2, '\0');
  char* in = block.data();
  std::size_t in_left = block.size();
  char* out = utf8.data();
  std::size_t out_left = utf8.size();
  iconv(converter, &in, &in_left, &out, &out_left);
  iconv_close(converter);
  utf8.resize(utf8.size() - out_left);
  return utf8;
}

const char* encoding_name(DocumentEncoding encoding) { return encoding == DocumentEncoding::kEucKr ? "euc-kr" : "utf-8"; }

// size bytes of whole blocks of the text.
Document make_document(int64_t size, DocumentEncoding encoding = DocumentEncoding::kEucKr) {
  // One block repeated, the same for every size, so that making the file leaves the
  // same mark on the peak memory whatever its size.
  const std::string block = text_block(encoding);
  Document document{"/tmp/hanread-bench-" + std::to_string(getpid()) + "-" + std::to_string(size) + "." +
                        encoding_name(encoding) + ".txt",
                    size, encoding};
  std::FILE* file = std::fopen(document.path.c_str(), "wb");
  for (int64_t written = 0; written < size;) {
    const auto piece = static_cast<std::size_t>(std::min<int64_t>(size - written, static_cast<int64_t>(block.size())));
    std::fwrite(block.data(), 1, piece, file);
    written += static_cast<int64_t>(piece);
  }
  std::fclose(file);
  return document;
}

// The key source of the page loop: Down until a Down no longer moves the page (the
// last page), then ESC. The page start of every page is noted when asked.
std::vector<int32_t>* noted_positions = nullptr;
int32_t last_position = -1;
int64_t pages_shown = 0;

constexpr uint16_t kEscKey = 0x011B;

// Whether the last key moved the page; a page that moved is counted.
bool page_moved() {
  if (viewer.position == last_position) return false;
  last_position = viewer.position;
  ++pages_shown;
  return true;
}

uint16_t page_forward_key() {
  constexpr uint16_t kDown = 0x5000;
  if (!page_moved()) return kEscKey;
  if (noted_positions != nullptr) noted_positions->push_back(viewer.position);
  return kDown;
}

int no_error() { return 0; }
void nothing() {}
void present_nothing(const uint8_t*) {}
const DisplayBackend kHeadless = {"bench", no_error, no_error, nothing, present_nothing, page_forward_key, nullptr};
// As HANREAD_VIDEO=none without snapshots: nobody sees the frame.
bool frame_unseen() { return false; }
const DisplayBackend kHeadlessUnseen = {
    "bench", no_error, no_error, nothing, present_nothing, page_forward_key, nullptr, false, nullptr, nullptr, frame_unseen};

// The document opened as the viewer opens it, and closed again.
void open_document(const Document& document) {
  std::snprintf(viewer.document_name, sizeof viewer.document_name, "%s", document.path.c_str());
  viewer.document = dos_open(document.path.c_str(), DosOpenMode::kReadBinary);
  viewer.file_size = static_cast<int32_t>(document.size);
  document_open(viewer.document, viewer.file_size, document.encoding);
}

void close_document() {
  document_close();
  dos_close(viewer.document);
}

// Pages through the document with the page loop, from start to its last page.
void page_through(const Document& document, int32_t start, std::vector<int32_t>* positions,
                  const DisplayBackend* backend = &kHeadless) {
  use_fonts();
  display_use_backend(backend);
  if (recent_list == nullptr) recent_list = static_cast<RecentList*>(std::calloc(1, sizeof(RecentList)));
  open_document(document);
  viewer.page_height = kPageHeight;
  viewer.lines_per_page = kLinesPerPage;
  viewer.position = start;
  noted_positions = positions;
  last_position = -1;
  pages_shown = 0;
  page_loop();
  noted_positions = nullptr;
  close_document();
}

const Document& hundred_megabytes() {
  static const Document document = [] {
    Document made = make_document(100 * kMegabyte);
    std::atexit([] { std::remove(hundred_megabytes().path.c_str()); });
    return made;
  }();
  return document;
}

// The page starts of the 100 MB document, noted while paging through it, for reading it
// through the same windows.
std::vector<int32_t> page_starts;

void BM_PageThroughDocument(benchmark::State& state) {
  const Document& document = hundred_megabytes();
  for (auto _ : state) {
    page_starts.clear();
    page_starts.reserve(static_cast<std::size_t>(document.size / 64));
    page_through(document, 0, &page_starts);
  }
  state.counters["pages"] = static_cast<double>(pages_shown);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * document.size);
}
BENCHMARK(BM_PageThroughDocument)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ReadThroughTheSameWindows(benchmark::State& state) {
  const Document& document = hundred_megabytes();
  if (page_starts.empty()) page_through(document, 0, &page_starts);
  static uint8_t window[kWindowSize + 1];
  for (auto _ : state) {
    DosFile* file = dos_open(document.path.c_str(), DosOpenMode::kReadBinary);
    for (const int32_t start : page_starts) {
      dos_seek(file, start, DosSeekOrigin::kStart);
      const std::size_t read = dos_read(window, 1, kWindowSize, file);
      window[read] = 0;
      benchmark::DoNotOptimize(window);
    }
    dos_close(file);
  }
  state.counters["pages"] = static_cast<double>(page_starts.size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * document.size);
}
BENCHMARK(BM_ReadThroughTheSameWindows)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same text, 100 blocks of it, in EUC-KR (100 MiB) and in UTF-8: the cost of a
// page in each, side by side.
void BM_PageThroughTheSameText(benchmark::State& state) {
  constexpr int64_t kBlocks = 100;
  const auto encoding = static_cast<DocumentEncoding>(state.range(0));
  const Document document = make_document(kBlocks * static_cast<int64_t>(text_block(encoding).size()), encoding);
  for (auto _ : state) {
    page_through(document, 0, nullptr);
  }
  std::remove(document.path.c_str());
  state.SetLabel(encoding_name(encoding));
  state.counters["pages"] = static_cast<double>(pages_shown);
  state.counters["mib"] = static_cast<double>(document.size) / static_cast<double>(kMegabyte);
  state.counters["per_page"] = benchmark::Counter(static_cast<double>(pages_shown),
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * document.size);
}
BENCHMARK(BM_PageThroughTheSameText)
    ->Arg(static_cast<int>(DocumentEncoding::kEucKr))
    ->Arg(static_cast<int>(DocumentEncoding::kUtf8))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The Korean Debian FAQ (debian-faq-ko) paged through from start to end as
// HANREAD_VIDEO=none does (first argument 0: no frame drawn) and as a window does (1);
// second argument: the FAQ as its package has it (UTF-8, 0), or converted to EUC-KR (1),
// what KS X 1001 lacks left out.
Document unpacked_faq(const char* name, const char* conversion) {
  const std::string path = "/tmp/hanread-bench-" + std::to_string(getpid()) + name;
  const std::string command = std::string("gzip -dc /usr/share/doc/debian/FAQ/debian-faq.ko.txt.gz") + conversion + " > " + path;
  return Document{path, std::system(command.c_str()) == 0 ? static_cast<int64_t>(std::filesystem::file_size(path)) : 0,
                  DocumentEncoding::kAuto};
}

const Document& debian_faq() {
  static const Document document = [] {
    std::atexit([] { std::remove(debian_faq().path.c_str()); });
    return unpacked_faq("-debian-faq.ko.txt", "");
  }();
  return document;
}

const Document& debian_faq_euc_kr() {
  static const Document document = [] {
    std::atexit([] { std::remove(debian_faq_euc_kr().path.c_str()); });
    return unpacked_faq("-debian-faq.ko.euc-kr.txt", " | iconv -c -f UTF-8 -t EUC-KR");
  }();
  return document;
}

void BM_PageTurnDebianFaq(benchmark::State& state) {
  const bool euc_kr = state.range(1) == 1;
  const Document& document = euc_kr ? debian_faq_euc_kr() : debian_faq();
  if (document.size == 0) {
    state.SkipWithError("debian-faq-ko is not installed");
    return;
  }
  const bool seen = state.range(0) == 1;
  for (auto _ : state) {
    page_through(document, 0, nullptr, seen ? &kHeadless : &kHeadlessUnseen);
  }
  state.SetLabel(std::string(seen ? "frame drawn" : "headless, no frame") + (euc_kr ? ", EUC-KR" : ", UTF-8"));
  state.counters["pages"] = static_cast<double>(pages_shown);
  state.counters["per_page"] = benchmark::Counter(static_cast<double>(pages_shown),
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}
BENCHMARK(BM_PageTurnDebianFaq)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

// The extended keymap's `n` from the first page of the Korean Debian FAQ to its last
// page that holds "debian" (first argument 0), against the same searches made alone from
// the same places (1): a found match's page should cost a page change
// (BM_PageTurnDebianFaq) plus its search. Second argument: the FAQ as UTF-8 (0) or as
// EUC-KR (1).
constexpr uint16_t kLowerN = 0x316E;
std::vector<TextPlace> searched_pages;

uint16_t next_match_key() {
  if (!page_moved()) return kEscKey;
  searched_pages.push_back(viewer.place);
  return kLowerN;
}
const DisplayBackend kSearching = {
    "bench", no_error, no_error, nothing, present_nothing, next_match_key, nullptr, false, nullptr, nullptr, frame_unseen};

void BM_FoundMatchPageDebianFaq(benchmark::State& state) {
  const Document& document = state.range(1) == 1 ? debian_faq_euc_kr() : debian_faq();
  if (document.size == 0 || !search_set_query("debian")) {
    state.SkipWithError("debian-faq-ko is not installed");
    return;
  }
  const bool alone = state.range(0) == 1;
  settings.keymap = Keymap::kExtended;
  searched_pages.clear();
  page_through(document, 0, nullptr, &kSearching);
  const std::vector<TextPlace> places = searched_pages;
  const int64_t steps = pages_shown;
  for (auto _ : state) {
    if (!alone) {
      page_through(document, 0, nullptr, &kSearching);
      continue;
    }
    open_document(document);
    for (const TextPlace place : places)
      benchmark::DoNotOptimize(search_forward(chosen_view()->line_after(place).source, viewer.file_size, nullptr));
    close_document();
  }
  settings.keymap = Keymap::kClassic;
  state.SetLabel(std::string(alone ? "the searches alone" : "n, page after page") +
                 (state.range(1) == 1 ? ", EUC-KR" : ", UTF-8"));
  state.counters["steps"] = static_cast<double>(steps);
  state.counters["per_step"] = benchmark::Counter(static_cast<double>(steps),
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}
BENCHMARK(BM_FoundMatchPageDebianFaq)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

// 100 MB of CP949 Hangul without one ASCII byte, every byte of it one that may lead a
// pair and trail one, but for a line break just within 64 KiB of where the Up in the
// middle looks for a character start: the farthest a start is taken from. Argument 0:
// Up, page after page back from a bookmark near the end; 1: End right after opening;
// 2: going to the middle right after opening, then Up.
constexpr int64_t kCp949Size = 100 * kMegabyte;
constexpr int64_t kCp949LineBreak = kCp949Size / 2 - 8000 - 64 * 1024 + 100;
const Document& cp949_without_ascii() {
  static const Document document = [] {
    std::string block;
    while (block.size() < static_cast<std::size_t>(kMegabyte)) block += "\xC7\xD1\xB1\xDB\xB0\xA1\xB3\xAA";
    Document made{"/tmp/hanread-bench-" + std::to_string(getpid()) + "-cp949.txt", kCp949Size,
                  DocumentEncoding::kCp949};
    std::FILE* file = std::fopen(made.path.c_str(), "wb");
    for (int64_t at = 0; at < kCp949Size; at += kMegabyte) {
      std::string written = block;
      if (kCp949LineBreak >= at && kCp949LineBreak < at + kMegabyte) written[static_cast<std::size_t>(kCp949LineBreak - at)] = '\n';
      std::fwrite(written.data(), 1, written.size(), file);
    }
    std::fclose(file);
    std::atexit([] { std::remove(cp949_without_ascii().path.c_str()); });
    return made;
  }();
  return document;
}

void BM_UpInCp949WithoutAscii(benchmark::State& state) {
  use_fonts();
  const Document& document = cp949_without_ascii();
  static uint8_t window[kWindowSize + 1];
  DosFile* file = dos_open(document.path.c_str(), DosOpenMode::kReadBinary);
  const auto size = static_cast<int32_t>(document.size);
  document_open(file, size, document.encoding);
  TextPlace place = document_place_of(size - 1000);
  for (auto _ : state) {
    if (state.range(0) > 0) {
      state.PauseTiming();
      document_open(file, size, document.encoding);
      state.ResumeTiming();
      place = state.range(0) == 1 ? TextPlace{size, 0} : document_place_of(size / 2);
    }
    const int16_t length = document_read_window_before(place, window);
    const uint8_t* start = find_previous_page(0, window, window + length, kLinesPerPage);
    place = document_window_place(static_cast<int16_t>(start - window));
  }
  document_close();
  dos_close(file);
  const char* const labels[] = {"Up", "End after opening", "middle after opening, Up"};
  state.SetLabel(labels[state.range(0)]);
}
BENCHMARK(BM_UpInCp949WithoutAscii)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Peak resident memory after paging through a document of the given size in MiB, in
// EUC-KR or UTF-8, as the viewer reopens it at a bookmark: the last 16 MiB (all of a
// smaller one) up to its last page, in the page view (third argument 0) or the text
// view at 80 x 24 (1). The high mark only rises and the heap keeps what earlier cases
// took, so run each case in a process of its own:
//   text_bench_double --benchmark_filter='PeakMemory.*/1/1/0/'   (/1024/1/ for 1 GiB, .../3/ for UTF-8, .../1/ text view)
void BM_PeakMemoryPagingThrough(benchmark::State& state) {
  settings.view = state.range(2) == 1 ? ViewKind::kText : ViewKind::kPage;
  settings.text_size = kDefaultTextGrid;
  const Document document = make_document(state.range(0) * kMegabyte, static_cast<DocumentEncoding>(state.range(1)));
  const int64_t start = std::max<int64_t>(0, document.size - 16 * kMegabyte);
  const long before = peak_rss_kib();
  for (auto _ : state) {
    page_through(document, static_cast<int32_t>(start), nullptr);
  }
  std::remove(document.path.c_str());
  state.counters["peak_rss_kib"] = static_cast<double>(peak_rss_kib());
  state.counters["growth_kib"] = static_cast<double>(peak_rss_kib() - before);
  state.counters["pages"] = static_cast<double>(pages_shown);
  settings.view = ViewKind::kPage;
}
BENCHMARK(BM_PeakMemoryPagingThrough)
    ->ArgsProduct({{1, 1024},
                   {static_cast<int>(DocumentEncoding::kEucKr), static_cast<int>(DocumentEncoding::kUtf8)},
                   {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
