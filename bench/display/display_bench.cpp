// Key press to frame on screen in a window. After a page-turning key the page loop
// draws the page into the frame buffer (render_page) and the sdl back-end presents it:
// converts the changed frame, uploads it to the texture and draws it scaled. Both are
// measured here side by side, in a window on a private X server (Xvfb), with SDL's
// software renderer and with its OpenGL one (Mesa's), at whole window scales; each
// present waits until the server has done what it was sent. The text view's page
// change (laid out, drawn into the window's surface, sent) at 1920 x 1080 beside them.
// Then the peak memory of a short run of the program in a window with each renderer,
// and headless, and the start-up to the first page in a window in either view.
#include <benchmark/benchmark.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/pager.h"
#include "font/font.h"
#include "platform/display.h"
#include "platform/frame_buffer.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/settings.h"
#include "platform/window_module.h"
#include "platform/sdl/sdl_view.h"
#include "screen/screen.h"
#include "support/build_variant.h"
#include "tests/common/program_run.h"
#include "tests/display/x_session.h"
#include "text/render.h"
#include "text/text_view.h"

namespace {

constexpr std::size_t kWindowSize = 2000;
constexpr int16_t kPageHeight = 196;
// Room for the largest window measured, 3 x 640 x 400.
constexpr int kScreenWidth = 2048;
constexpr int kScreenHeight = 1536;
constexpr const char* kRenderers[] = {"software", "opengl"};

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
    render_page(0, 0, kPageHeight, drawn.text[i].data(), drawn.text[i].data() + drawn.text[i].size() - 1);
    drawn.frame[i].assign(frame_buffer, frame_buffer + kFrameBufferSize);
  }
  return drawn;
}

// The private X server, for the whole run.
struct XServer {
  XServer() {
    unsetenv("SDL_VIDEODRIVER");
    if (x_session::start_xvfb(kScreenWidth, kScreenHeight).empty()) std::abort();
  }
  ~XServer() { x_session::stop_xvfb(); }
};

void need_x_server() { static XServer server; }

// The window of a view: a start of the back-end for the view, the last window closed.
const DisplayBackend* open_view_window(ViewKind view) {
  static bool started[2] = {false, false};
  need_x_server();
  const DisplayBackend* backend = sdl_window_backend();
  backend->leave_graphics();
  settings.view = view;
  bool& view_started = started[view == ViewKind::kText];
  if (!view_started && backend->start() != 0) std::abort();
  view_started = true;
  return backend;
}

// A window of the given scale drawn by the named renderer; null (with the case
// skipped) when that renderer cannot be had.
const DisplayBackend* open_window(benchmark::State& state, const char* renderer, int scale) {
  SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, renderer, SDL_HINT_OVERRIDE);
  const DisplayBackend* backend = open_view_window(ViewKind::kPage);
  SDL_RendererInfo info{};
  if (backend->enter_graphics() != 0 ||
      SDL_GetRendererInfo(SDL_GetRenderer(sdl_backend_window()), &info) != 0 || std::strcmp(info.name, renderer) != 0) {
    state.SkipWithError((std::string("no ") + renderer + " renderer").c_str());
    return nullptr;
  }
  SDL_SetWindowSize(sdl_backend_window(), kViewWidth * scale, kViewHeight * scale);
  return backend;
}

// SDL's connection to the X server, to wait on until the server has drawn a present.
Display* x_display() {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  return SDL_GetWindowWMInfo(sdl_backend_window(), &info) && info.subsystem == SDL_SYSWM_X11 ? info.info.x11.display
                                                                                              : nullptr;
}

void BM_RenderPage(benchmark::State& state) {
  const Pages& drawn = pages();
  int page = 0;
  for (auto _ : state) {
    clear_screen(0);
    benchmark::DoNotOptimize(render_page(0, 0, kPageHeight, drawn.text[page].data(), drawn.text[page].data() + drawn.text[page].size() - 1));
    page ^= 1;
  }
}
BENCHMARK(BM_RenderPage);

// Every present shows the other page: a changed frame, uploaded and drawn. Arguments:
// the renderer (0 software, 1 OpenGL) and the window scale.
void BM_PresentPageChange(benchmark::State& state) {
  const Pages& drawn = pages();
  const char* renderer = kRenderers[state.range(0)];
  const int scale = static_cast<int>(state.range(1));
  const DisplayBackend* backend = open_window(state, renderer, scale);
  if (backend == nullptr) return;
  Display* display = x_display();
  int page = 0;
  for (auto _ : state) {
    backend->present(drawn.frame[page].data());
    if (display != nullptr) XSync(display, False);
    page ^= 1;
  }
  state.SetLabel(std::string(renderer) + ", window " + std::to_string(kViewWidth * scale) + "x" +
                 std::to_string(kViewHeight * scale));
}
BENCHMARK(BM_PresentPageChange)->ArgsProduct({{0, 1}, {1, 2, 3}});

// The prompt's first paint after /: the prompt line drawn over the page's last line
// (the page's frame kept first), the window's title told, and the changed frame
// presented, until the server has drawn it. Beside BM_PresentPageChange, which
// presents a whole new page. Arguments as there.
void BM_PromptFirstPaint(benchmark::State& state) {
  const Pages& drawn = pages();
  const char* renderer = kRenderers[state.range(0)];
  const int scale = static_cast<int>(state.range(1));
  const DisplayBackend* backend = open_window(state, renderer, scale);
  if (backend == nullptr) return;
  display_use_backend(backend);
  Display* display = x_display();
  int page = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(frame_buffer, drawn.frame[page].data(), kFrameBufferSize);
    backend->present(frame_buffer);
    if (display != nullptr) XSync(display, False);
    page ^= 1;
    state.ResumeTiming();
    pager_show_prompt_line("/");
    backend->present(frame_buffer);
    if (display != nullptr) XSync(display, False);
  }
  display_use_backend(nullptr);
  state.SetLabel(std::string(renderer) + ", window " + std::to_string(kViewWidth * scale) + "x" +
                 std::to_string(kViewHeight * scale));
}
BENCHMARK(BM_PromptFirstPaint)->ArgsProduct({{0, 1}, {1, 2, 3}});

// The prompt line alone, drawn into the frame and handed to a back-end without a status
// row: what the present above adds to.
void BM_PromptLineDrawn(benchmark::State& state) {
  const Pages& drawn = pages();
  for (auto _ : state) {
    std::memcpy(frame_buffer, drawn.frame[0].data(), kFrameBufferSize);
    pager_show_prompt_line("/");
  }
}
BENCHMARK(BM_PromptLineDrawn);

// Two text-view pages of the largest grid, every cell filled: Hangul, then words in
// Latin letters, as a page turn shows them. (The text layer's own benchmark times
// laying them out.)
const TextGrid* text_pages() {
  static TextGrid grids[2];
  static const uint32_t kUnits[2][8] = {{0xD55C, 0xAE00, 0xC744, ' ', 0xC77D, 0xB294, 0xB2E4, ' '},
                                        {'p', 'a', 'g', 'e', ' ', 't', 'w', 'o'}};
  for (int page = 0; page < 2; ++page) {
    TextGrid& grid = grids[page];
    grid.size = kLargestTextGrid;
    grid.line_count = static_cast<uint16_t>(grid.size.rows - 1);
    for (TextGridRow& row : grid.lines) {
      int i = 0;
      for (int cells = 0;; ++i) {
        const uint32_t character = kUnits[page][i % 8];
        const uint8_t width = character >= 0x1100 ? 2 : 1;
        if (cells + width > grid.size.columns) break;
        row.units[i] = {character, width, false};
        cells += width;
      }
      row.count = static_cast<uint16_t>(i);
    }
  }
  return grids;
}

// The sample document, many times over, as one text window in EUC-KR.
const std::string& sample_document() {
  static std::string text;
  constexpr int kCopies = 40;
  if (text.empty()) {
    const std::string sample = hanread_test::read_file(hanread_test::source_dir() + "/samples/sample.txt");
    for (int i = 0; i < kCopies; ++i) text += sample;
  }
  return text;
}

// A text-view page change in a window of 1920 x 1080, from the key to the frame the
// server has drawn: the next page laid out (argument 1: pages of the sample document
// read forward) or taken ready (0: every cell of the grid filled, the most there is to
// draw), its glyphs drawn into the window's surface, and the changed rows sent to the
// server.
void BM_PresentTextPageChange(benchmark::State& state) {
  const bool laid_out = state.range(0) == 1;
  const DisplayBackend* backend = open_view_window(ViewKind::kText);
  if (backend->enter_graphics() != 0) std::abort();
  constexpr int kWidth = 1920;
  constexpr int kHeight = 1080;
  SDL_SetWindowSize(sdl_backend_window(), kWidth, kHeight);
  SDL_PumpEvents();
  TextGrid* grids = const_cast<TextGrid*>(text_pages());
  const TextGridSize size = backend->text_grid_size();
  for (int page = 0; page < 2; ++page) {
    grids[page].size = size;
    grids[page].line_count = static_cast<uint16_t>(size.rows - 1);
  }
  const std::string& document = sample_document();
  const auto* text = reinterpret_cast<const uint8_t*>(document.data());
  const TextViewText source = {text, text + document.size(), nullptr, nullptr, nullptr};
  const uint8_t* start = text;
  Display* display = x_display();
  int page = 0;
  for (auto _ : state) {
    if (laid_out) {
      start = text_view_page(source, start, size, &grids[page]);
      if (start == source.end) start = text;
    }
    display_show_text_grid(&grids[page]);
    backend->present(nullptr);
    if (display != nullptr) XSync(display, False);
    page ^= 1;
  }
  display_show_text_grid(nullptr);
  state.SetLabel(std::string(laid_out ? "sample laid out" : "every cell filled") + ", grid " +
                 std::to_string(size.columns) + "x" + std::to_string(size.rows) + " in " + std::to_string(kWidth) +
                 "x" + std::to_string(kHeight));
}
BENCHMARK(BM_PresentTextPageChange)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

// The prompt's first paint after / in the text view: the prompt on the status row,
// drawn into the window's surface and that row sent, until the server has drawn it;
// the page (the sample document laid out) shown first, with its status. Argument: the
// window's size as a multiple of 640 x 400, as BM_PromptFirstPaint's.
void BM_PromptFirstPaintText(benchmark::State& state) {
  pages();
  const int scale = static_cast<int>(state.range(0));
  const DisplayBackend* backend = open_view_window(ViewKind::kText);
  if (backend->enter_graphics() != 0) std::abort();
  SDL_SetWindowSize(sdl_backend_window(), kViewWidth * scale, kViewHeight * scale);
  SDL_PumpEvents();
  display_use_backend(backend);
  static TextGrid grid;
  const std::string& document = sample_document();
  const auto* text = reinterpret_cast<const uint8_t*>(document.data());
  text_view_page({text, text + document.size(), nullptr, nullptr, nullptr}, text, backend->text_grid_size(), &grid);
  display_show_text_grid(&grid);
  Display* display = x_display();
  for (auto _ : state) {
    state.PauseTiming();
    display_show_prompt_line("");
    backend->present(frame_buffer);
    if (display != nullptr) XSync(display, False);
    state.ResumeTiming();
    pager_show_prompt_line("/");
    backend->present(frame_buffer);
    if (display != nullptr) XSync(display, False);
  }
  display_show_text_grid(nullptr);
  display_use_backend(nullptr);
  state.SetLabel("text view, window " + std::to_string(kViewWidth * scale) + "x" + std::to_string(kViewHeight * scale));
}
BENCHMARK(BM_PromptFirstPaintText)->DenseRange(1, 3);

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
  const DisplayBackend* backend = open_window(state, kRenderers[0], 2);
  if (backend == nullptr) return;
  backend->present(drawn.frame[0].data());
  for (auto _ : state) backend->present(drawn.frame[0].data());
}
BENCHMARK(BM_PresentUnchangedFrame);

// The high-water mark of a process's resident memory, in KiB. Read while the
// process runs: a spawned child's own rusage would count the memory of the bench it was
// started from.
long peak_rss_kib(pid_t pid) {
  const std::string status = hanread_test::read_file("/proc/" + std::to_string(pid) + "/status");
  const std::size_t field = status.find("VmHWM:");
  return field == std::string::npos ? 0 : std::strtol(status.c_str() + field + std::strlen("VmHWM:"), nullptr, 10);
}

// Peak resident memory of the program once it shows the sample document's first page:
// headless (argument 0), or in a window with the software (1) or the OpenGL (2)
// renderer. SIGTERM then ends it as ESC does.
void BM_ProgramPeakMemory(benchmark::State& state) {
  need_x_server();
  const int which = static_cast<int>(state.range(0));
  hanread_test::ProgramDir program(build_variant::kProgramName);
  hanread_test::TempDir shots;
  hanread_test::write_file(program.path + "/sample.txt",
                           hanread_test::read_file(hanread_test::source_dir() + "/samples/sample.txt"));
  hanread_test::RunOptions options{.args = {"sample.txt"},
                                   .env = {{"HANREAD_VIDEO", which == 0 ? "none" : "sdl"},
                                           {"HANREAD_SNAPSHOTS", shots.path}},
                                   .working_dir = program.path};
  if (which > 0) options.env.emplace_back("SDL_RENDER_DRIVER", kRenderers[which - 1]);
  long peak_kib = 0;
  for (auto _ : state) {
    std::filesystem::remove(shots.path + "/0001.png");
    hanread_test::RunningProgram running{};
    hanread_test::start_program(program.program_path(), options, &running);
    const bool shown = hanread_test::wait_for_file(shots.path + "/0001.png");
    peak_kib = peak_rss_kib(running.pid);
    kill(running.pid, SIGTERM);
    const hanread_test::RunResult run = hanread_test::finish_program(&running);
    if (!shown || run.status != 0) {
      state.SkipWithError(("the program did not run: " + run.err).c_str());
      break;
    }
  }
  state.counters["peak_rss_kib"] = static_cast<double>(peak_kib);
  state.SetLabel(which == 0 ? "headless" : std::string("window, ") + kRenderers[which - 1]);
}
BENCHMARK(BM_ProgramPeakMemory)->DenseRange(0, 2)->Iterations(3)->Unit(benchmark::kMillisecond);

// Waits until the file named appears in the directory watched (at most kLongestStart),
// without polling: a poll loop would take the time of the CPUs it shares with the
// program measured.
constexpr auto kLongestStart = std::chrono::seconds(10);

bool wait_until_created(int watch, const std::string& path) {
  const auto deadline = std::chrono::steady_clock::now() + kLongestStart;
  while (!std::filesystem::exists(path)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready = {watch, POLLIN, 0};
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) return std::filesystem::exists(path);
    alignas(inotify_event) char events[4096];
    [[maybe_unused]] const ssize_t got = read(watch, events, sizeof events);
  }
  return true;
}

// Another build's program and window module, to time beside this one's in the same run:
// HANREAD_BENCH_BASELINE_BIN names its bin directory (say, main's build in a second
// build directory).
const char* baseline_bin() { return std::getenv("HANREAD_BENCH_BASELINE_BIN"); }

void use_baseline(const hanread_test::ProgramDir& program) {
  for (const std::string& file : {program.program, std::string(kWindowModuleFile)}) {
    std::filesystem::copy_file(std::string(baseline_bin()) + "/" + file, program.path + "/" + file,
                               std::filesystem::copy_options::overwrite_existing);
  }
}

// Start-up to the first page shown in a window, in the page view (argument 0) and the
// text view (1, the font found through fontconfig, its cache warm): from spawning the
// program to its first snapshot, which it writes right after presenting the page. The
// second argument 1 runs the baseline build's program instead of this build's; the third
// 1 runs it as a reader (hanread_test::reader_user), its caches warm after the first start.
void BM_FirstPageInWindow(benchmark::State& state) {
  need_x_server();
  const bool text = state.range(0) == 1;
  const bool baseline = state.range(1) == 1;
  const bool as_reader = state.range(2) == 1;
  if (baseline && baseline_bin() == nullptr) {
    state.SkipWithError("HANREAD_BENCH_BASELINE_BIN is not set");
    return;
  }
  hanread_test::ProgramDir program(build_variant::kProgramName);
  if (baseline) use_baseline(program);
  hanread_test::TempDir shots;
  hanread_test::write_file(program.path + "/sample.txt",
                           hanread_test::read_file(hanread_test::source_dir() + "/samples/sample.txt"));
  hanread_test::TempDir home;
  hanread_test::RunOptions options{.args = {"sample.txt"},
                                   .env = {{"HANREAD_VIDEO", "sdl"},
                                           {"HANREAD_VIEW", text ? "text" : "page"},
                                           {"HANREAD_SNAPSHOTS", shots.path}},
                                   .working_dir = program.path};
  if (as_reader && hanread_test::reader_user() < 0) {
    state.SkipWithError("no user to run the program as");
    return;
  }
  if (as_reader) hanread_test::run_as_reader({program.path, shots.path, home.path}, home.path, &options);
  const std::string first = shots.path + (text ? "/0001.txt" : "/0001.cga");
  const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (watch < 0 || inotify_add_watch(watch, shots.path.c_str(), IN_CREATE | IN_MOVED_TO) < 0) std::abort();
  for (auto _ : state) {
    std::filesystem::remove(first);
    std::filesystem::remove(program.bookmark_path());
    const auto start = std::chrono::steady_clock::now();
    hanread_test::RunningProgram running{};
    hanread_test::start_program(program.program_path(), options, &running);
    const bool shown = wait_until_created(watch, first);
    const auto end = std::chrono::steady_clock::now();
    kill(running.pid, SIGTERM);
    const hanread_test::RunResult run = hanread_test::finish_program(&running);
    if (!shown || run.status != 0) {
      state.SkipWithError(("the program did not run: " + run.err).c_str());
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  close(watch);
  state.SetLabel(std::string(text ? "text view" : "page view") + (baseline ? ", baseline" : "") +
                 (as_reader ? ", as a reader" : ""));
}
BENCHMARK(BM_FirstPageInWindow)
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}})
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

}  // namespace
