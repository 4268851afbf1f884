// Both programs in a real window on a private X server: keys typed with xdotool, the
// window's pixels read back from the server, and every way of quitting.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/build_variant.h"
#include "tests/common/cga_pixel.h"
#include "tests/common/program_run.h"
#include "x_session.h"

namespace {

using hanread_test::ProgramDir;
using hanread_test::RunOptions;
using hanread_test::RunResult;
using hanread_test::TempDir;

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;
// The largest whole multiple of 640 x 400 that fits the screen above.
constexpr int kFirstScale = 2;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;
constexpr int kFrameBytes = 16384;
constexpr int kCaptureTries = 40;
constexpr auto kCaptureStep = std::chrono::milliseconds(50);
constexpr long kIdleSeconds = 2;
constexpr double kIdleCoreShare = 0.02;
constexpr const char* kSampleName = "sample.txt";

struct Palette {
  uint32_t ink;
  uint32_t paper;
};

// The window's keys and the same keys as a key script for a headless run.
struct KeyStep {
  const char* xdotool_name;
  const char* script_name;
};
const KeyStep kBrowse[] = {{"Down", "down"}, {"space", "space"}, {"Up", "up"},
                           {"Home", "home"}, {"F5", "f5"},       {"Escape", "esc"}};
// The extended keymap's search: the prompt over the page's last line as it is typed,
// then the page of the match with the match inverted, then the page again without the
// prompt line after a search that finds nothing more.
const KeyStep kSearch[] = {{"slash", "/"}, {"h", "h"},        {"a", "a"}, {"n", "n"},  {"BackSpace", "backspace"},
                           {"n", "n"},     {"Return", "enter"}, {"n", "n"}, {"n", "n"}, {"Escape", "esc"},
                           {"Escape", "esc"}};

std::string snapshot_path(const std::string& directory, int number, const char* extension) {
  char name[32];
  std::snprintf(name, sizeof name, "/%04d.%s", number, extension);
  return directory + name;
}

// The frame (interleaved CGA layout) as the window must show it: each pixel scale
// wide and 2 x scale high, the view centred on paper.
std::vector<uint32_t> expected_window(const std::string& frame, int width, int height, Palette palette) {
  const int scale = std::max(1, std::min(width / 640, height / 400));
  const int left = (width - 640 * scale) / 2;
  const int top = (height - 400 * scale) / 2;
  std::vector<uint32_t> pixels(static_cast<std::size_t>(width) * height, palette.paper);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 640; ++x) {
      if (!hanread_test::cga_pixel_lit(frame, x, y)) continue;
      for (int dy = 0; dy < 2 * scale; ++dy) {
        for (int dx = 0; dx < scale; ++dx) {
          const int wx = left + x * scale + dx;
          const int wy = top + y * 2 * scale + dy;
          if (wx >= 0 && wy >= 0 && wx < width && wy < height) pixels[static_cast<std::size_t>(wy) * width + wx] = palette.ink;
        }
      }
    }
  }
  return pixels;
}

// A box of pixels, right and bottom exclusive.
struct Box {
  int left;
  int top;
  int right;
  int bottom;
};

// The frame's ink in view units (each frame row two units high).
Box frame_ink_box(const std::string& frame) {
  Box box{640, 400, 0, 0};
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 640; ++x) {
      if (!hanread_test::cga_pixel_lit(frame, x, y)) continue;
      box = {std::min(box.left, x), std::min(box.top, 2 * y), std::max(box.right, x + 1), std::max(box.bottom, 2 * y + 2)};
    }
  }
  return box;
}

// Everything in the picture that is not paper.
Box picture_ink_box(const x_session::Picture& picture, uint32_t paper) {
  Box box{picture.width, picture.height, 0, 0};
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      if (picture.pixels[static_cast<std::size_t>(y) * picture.width + x] == paper) continue;
      box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1), std::max(box.bottom, y + 1)};
    }
  }
  return box;
}

std::string describe_box(const Box& box) {
  return std::to_string(box.left) + "," + std::to_string(box.top) + " to " + std::to_string(box.right) + "," +
         std::to_string(box.bottom);
}

std::string describe_difference(const x_session::Picture& shown, const std::vector<uint32_t>& expected) {
  std::size_t wrong = 0;
  std::size_t first = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (shown.pixels[i] == expected[i]) continue;
    if (wrong++ == 0) first = i;
  }
  if (wrong == 0) return "";
  char text[160];
  std::snprintf(text, sizeof text, "%zu pixels differ; first at %zu,%zu: shown %06x, expected %06x", wrong,
                first % shown.width, first / shown.width, shown.pixels[first], expected[first]);
  return text;
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!x_session::xvfb_available()) GTEST_SKIP() << "Xvfb is not installed";
    unsetenv("SDL_VIDEODRIVER");
    ASSERT_NE(x_session::start_xvfb(kScreenWidth, kScreenHeight), "");
    hanread_test::write_file(program.path + "/" + kSampleName, sample());
    hanread_test::write_file(reference.path + "/" + kSampleName, sample());
  }

  void TearDown() override { x_session::stop_xvfb(); }

  static std::string sample() { return hanread_test::read_file(hanread_test::source_dir() + "/samples/sample.txt"); }

  // The headless run of the same keys: its report, bookmark and snapshots are what the
  // window run must give.
  RunResult run_reference(const std::vector<std::string>& script_names,
                          const std::vector<std::pair<std::string, std::string>>& extra_env = {}) {
    std::string script;
    for (const std::string& name : script_names) script += name + " ";
    RunOptions options{.args = {kSampleName},
                       .env = {{"HANREAD_KEYS", script}, {"HANREAD_SNAPSHOTS", reference_shots.path}},
                       .working_dir = reference.path};
    options.env.insert(options.env.end(), extra_env.begin(), extra_env.end());
    return hanread_test::run_program(reference.program_path(), options);
  }

  void start_window(const std::vector<std::pair<std::string, std::string>>& extra_env = {}) {
    RunOptions options{.args = {kSampleName},
                       .env = {{"HANREAD_VIDEO", "sdl"}, {"HANREAD_SNAPSHOTS", window_shots.path}},
                       .working_dir = program.path};
    options.env.insert(options.env.end(), extra_env.begin(), extra_env.end());
    hanread_test::start_program(program.program_path(), options, &running);
    window = x_session::window_of_process(running.pid);
    ASSERT_NE(window, "") << "no window appeared: " << hanread_test::read_file(running.err_path);
  }

  // Runs the steps headless, then types them in the window, each once the window shows
  // the frame the headless run drew before it; both runs must end alike.
  template <std::size_t N>
  void expect_window_runs_as_headless(const KeyStep (&steps)[N],
                                      const std::vector<std::pair<std::string, std::string>>& extra_env = {}) {
    std::vector<std::string> script;
    for (const KeyStep& step : steps) script.push_back(step.script_name);
    const RunResult reference_run = run_reference(script, extra_env);
    ASSERT_EQ(reference_run.status, 0) << reference_run.err;
    start_window(extra_env);
    int n = 1;
    for (const KeyStep& step : steps) {
      const std::string frame = frame_before_key(n);
      EXPECT_EQ(frame, hanread_test::read_file(snapshot_path(reference_shots.path, n, "cga"))) << "frame " << n;
      expect_window_shows(frame, {kWhite, kBlack}, 640 * kFirstScale, 400 * kFirstScale);
      x_session::press_key(window, step.xdotool_name);
      ++n;
    }
    expect_same_run_as(reference_run, finish());
  }

  // Waits for the frame of key read number n and returns it.
  std::string frame_before_key(int n) {
    const bool written = hanread_test::wait_for_file(snapshot_path(window_shots.path, n, "png"));
    EXPECT_TRUE(written) << "no snapshot " << n;
    return written ? hanread_test::read_file(snapshot_path(window_shots.path, n, "cga")) : "";
  }

  // The server may still be drawing what the program sent; look again until it shows.
  void expect_window_shows(const std::string& frame, Palette palette, int width, int height) {
    ASSERT_EQ(frame.size(), static_cast<std::size_t>(kFrameBytes));
    const std::vector<uint32_t> expected = expected_window(frame, width, height, palette);
    std::string difference = "nothing captured";
    x_session::capture_until(window, kCaptureTries, kCaptureStep, [&](const x_session::Picture& shown) {
      difference = shown.width != width || shown.height != height
                       ? "window is " + std::to_string(shown.width) + "x" + std::to_string(shown.height)
                       : describe_difference(shown, expected);
      return difference.empty();
    });
    EXPECT_EQ(difference, "");
  }

  void resize_window(int width, int height) {
    x_session::run_tool({"xdotool", "windowsize", "--sync", window, std::to_string(width), std::to_string(height)});
  }

  void expect_whole_page_shrunk(const std::string& frame, int width, int height) {
    constexpr int kSmoothing = 2;
    const Box ink = frame_ink_box(frame);
    const double shrink = std::min(width / 640.0, height / 400.0);
    const double left = (width - 640 * shrink) / 2;
    const double top = (height - 400 * shrink) / 2;
    const Box expected = {static_cast<int>(left + ink.left * shrink), static_cast<int>(top + ink.top * shrink),
                          static_cast<int>(left + ink.right * shrink), static_cast<int>(top + ink.bottom * shrink)};
    const auto near = [&](const Box& shown) {
      return std::abs(shown.left - expected.left) <= kSmoothing && std::abs(shown.top - expected.top) <= kSmoothing &&
             std::abs(shown.right - expected.right) <= kSmoothing &&
             std::abs(shown.bottom - expected.bottom) <= kSmoothing;
    };
    // Only a picture of the new size counts: the window may not have taken it yet.
    Box shown{};
    std::string size_seen = "nothing captured";
    x_session::capture_until(window, kCaptureTries, kCaptureStep, [&](const x_session::Picture& picture) {
      size_seen = std::to_string(picture.width) + "x" + std::to_string(picture.height);
      if (picture.width == width && picture.height == height) shown = picture_ink_box(picture, kBlack);
      return near(shown);
    });
    EXPECT_TRUE(near(shown)) << "ink at " << describe_box(shown) << ", expected at " << describe_box(expected)
                             << " in a window last seen at " << size_seen;
  }

  // A run from no bookmark and no snapshots that has shown the first page and turned
  // to the second.
  void start_afresh(const std::vector<std::pair<std::string, std::string>>& extra_env = {}) {
    forget_run(program, window_shots);
    start_window(extra_env);
    frame_before_key(1);
    x_session::press_key(window, "Down");
    frame_before_key(2);
  }

  // What an earlier run left: its bookmark and its snapshots.
  static void forget_run(const ProgramDir& dir, const TempDir& shots) {
    std::filesystem::remove(dir.bookmark_path());
    for (const auto& shot : std::filesystem::directory_iterator(shots.path)) std::filesystem::remove(shot);
  }

  // The program must end by itself; a hung one is killed and reported.
  RunResult finish() {
    EXPECT_TRUE(x_session::wait_for_exit(running.pid)) << "the program did not end";
    return hanread_test::finish_program(&running);
  }

  void expect_same_run_as(const RunResult& reference_run, const RunResult& window_run) {
    EXPECT_EQ(window_run.status, 0) << window_run.err;
    EXPECT_EQ(window_run.out, reference_run.out);
    EXPECT_EQ(hanread_test::read_file(program.bookmark_path()), hanread_test::read_file(reference.bookmark_path()));
  }

  ProgramDir program{build_variant::kProgramName};
  ProgramDir reference{build_variant::kProgramName};
  TempDir window_shots;
  TempDir reference_shots;
  hanread_test::RunningProgram running{};
  std::string window;
};

TEST_F(WindowTest, ShowsEveryPageAsTheHeadlessRunDrawsIt) { expect_window_runs_as_headless(kBrowse); }

TEST_F(WindowTest, ShowsTheSearchPromptAndItsMatchesAsTheHeadlessRunDrawsThem) {
  expect_window_runs_as_headless(kSearch, {{"HANREAD_KEYMAP", "extended"}});
}

// After Down the title gives the share that the exit report of "down esc" gives.
TEST_F(WindowTest, TheTitleNamesTheDocumentAndTheShareRead) {
  const RunResult reference_run = run_reference({"down", "esc"});
  const std::size_t open = reference_run.out.rfind('(');
  const std::size_t close = reference_run.out.rfind("%)");
  ASSERT_TRUE(open != std::string::npos && close != std::string::npos && open < close) << reference_run.out;
  const std::string percent = reference_run.out.substr(open + 1, close - open - 1);
  start_window();
  frame_before_key(1);
  x_session::press_key(window, "Down");
  frame_before_key(2);
  EXPECT_EQ(x_session::window_title(window), "Hanread \u2014 SAMPLE.TXT \u2014 " + percent + "%");
  x_session::press_key(window, "Escape");
  EXPECT_EQ(finish().status, 0);
}

// A document that is not EUC-KR has its encoding named in the title.
TEST_F(WindowTest, TheTitleNamesAnEncodingOtherThanEucKr) {
  const std::string sample_path = hanread_test::source_dir() + "/samples/sample.txt";
  const std::string utf8_path = program.path + "/" + kSampleName;
  ASSERT_EQ(std::system(("iconv -f EUC-KR -t UTF-8 '" + sample_path + "' > '" + utf8_path + "'").c_str()), 0);
  start_window();
  frame_before_key(1);
  EXPECT_EQ(x_session::window_title(window), "Hanread \u2014 SAMPLE.TXT \u2014 UTF-8 \u2014 0%");
  x_session::press_key(window, "Escape");
  EXPECT_EQ(finish().status, 0);
}

TEST_F(WindowTest, RepaintsCentredInAResizedWindow) {
  start_window();
  const std::string frame = frame_before_key(1);
  const struct {
    int width;
    int height;
  } sizes[] = {{1280, 850}, {1200, 900}};  // within the screen from where it lies
  for (const auto& size : sizes) {
    resize_window(size.width, size.height);
    expect_window_shows(frame, {kWhite, kBlack}, size.width, size.height);
  }
  x_session::press_key(window, "Escape");
  EXPECT_EQ(finish().status, 0);
}

// In a window too small for the 640 x 400 view, the view is shrunk to fit, its shape
// kept and centred: the frame's ink lands where the shrunk view puts it, the first and
// last lines included (smoothing may spread it by a pixel or two). So it stays after
// Alt+Enter twice, which without a window manager leaves the window as it was.
TEST_F(WindowTest, ShowsTheWholePageInAWindowTooSmallForIt) {
  start_window();
  const std::string frame = frame_before_key(1);
  const struct {
    int width;
    int height;
  } sizes[] = {{600, 300}, {320, 400}, {639, 399}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    resize_window(size.width, size.height);
    expect_whole_page_shrunk(frame, size.width, size.height);
  }
  x_session::press_key(window, "alt+Return");
  x_session::press_key(window, "alt+Return");
  expect_whole_page_shrunk(frame, sizes[2].width, sizes[2].height);
  x_session::press_key(window, "Escape");
  EXPECT_EQ(finish().status, 0);
}

// With the extended keymap the wheel and a click in the right or left half page
// forward and back, as Down and Up do; the classic keymap ignores the mouse.
TEST_F(WindowTest, TheMousePagesOnlyWithTheExtendedKeymap) {
  constexpr int kLeftButton = 1;
  constexpr int kWheelUp = 4;
  constexpr int kWheelDown = 5;
  const int right_half = 640 * kFirstScale * 3 / 4;
  const int left_half = 640 * kFirstScale / 4;
  const int middle = 400 * kFirstScale / 2;
  const struct {
    int x;
    int button;
  } clicks[] = {{right_half, kWheelDown}, {right_half, kWheelUp}, {right_half, kLeftButton}, {left_half, kLeftButton}};
  const struct {
    const char* keymap;
    std::vector<std::string> same_as;
  } cases[] = {{"extended", {"down", "up", "down", "up", "esc"}}, {"classic", {"esc"}}};
  for (const auto& keymap : cases) {
    SCOPED_TRACE(keymap.keymap);
    forget_run(reference, reference_shots);
    const RunResult reference_run = run_reference(keymap.same_as);
    forget_run(program, window_shots);
    start_window({{"HANREAD_KEYMAP", keymap.keymap}});
    int n = 1;
    frame_before_key(n);
    for (const auto& click : clicks) {
      x_session::click(window, click.x, middle, click.button);
      if (keymap.same_as.size() == 1) continue;
      ++n;
      EXPECT_EQ(frame_before_key(n), hanread_test::read_file(snapshot_path(reference_shots.path, n, "cga"))) << n;
    }
    x_session::press_key(window, "Escape");
    expect_same_run_as(reference_run, finish());
    EXPECT_FALSE(hanread_test::file_exists(snapshot_path(window_shots.path, n + 1, "cga")));
  }
}

TEST_F(WindowTest, DrawsInThePaletteColours) {
  start_window({{"HANREAD_PALETTE", "1f2a1c,b8c4a0"}});
  expect_window_shows(frame_before_key(1), {0x1F2A1C, 0xB8C4A0}, 640 * kFirstScale, 400 * kFirstScale);
  x_session::press_key(window, "Escape");
  EXPECT_EQ(finish().status, 0);
}

// The page of symbols and Hanja in the README's picture, drawn by the glyph settings:
// the window shows what the headless run with the same settings draws, and that is not
// the default page.
TEST_F(WindowTest, ShowsSymbolsAndHanjaDrawnWithTheGlyphSettings) {
  const std::string dialogue = hanread_test::read_file(hanread_test::source_dir() + "/samples/dialogue.txt");
  hanread_test::write_file(program.path + "/" + kSampleName, dialogue);
  hanread_test::write_file(reference.path + "/" + kSampleName, dialogue);
  ASSERT_EQ(run_reference({"esc"}).status, 0);
  const std::string standard = hanread_test::read_file(snapshot_path(reference_shots.path, 1, "cga"));
  const std::vector<std::pair<std::string, std::string>> glyph_settings = {{"HANREAD_SYMBOLS", "drawn"},
                                                                           {"HANREAD_HANJA", "glyph"}};
  ASSERT_EQ(run_reference({"esc"}, glyph_settings).status, 0);
  const std::string drawn = hanread_test::read_file(snapshot_path(reference_shots.path, 1, "cga"));
  start_window(glyph_settings);
  const std::string frame = frame_before_key(1);
  EXPECT_EQ(frame, drawn);
  EXPECT_NE(frame, standard);
  expect_window_shows(frame, {kWhite, kBlack}, 640 * kFirstScale, 400 * kFirstScale);
  x_session::press_key(window, "Escape");
  const RunResult run = finish();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
}

// Down, then a way of quitting other than ESC, must end as "down esc" does.
TEST_F(WindowTest, ClosingTheWindowQuitsLikeEsc) {
  const RunResult reference_run = run_reference({"down", "esc"});
  const struct {
    const char* what;
    bool (*close)(const std::string& window);
  } ways[] = {
      {"a window manager's close request", x_session::send_close_request},
      // Without a window manager xdotool windowclose destroys the window.
      {"the window destroyed by another client",
       [](const std::string& window) { return x_session::run_tool({"xdotool", "windowclose", window}).status == 0; }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.what);
    start_afresh();
    ASSERT_TRUE(way.close(window));
    expect_same_run_as(reference_run, finish());
  }
}

// A lost connection to the X server ends the run as ESC does, and at once, whichever
// renderer draws: the server gone, or the program's connection closed by another client.
TEST_F(WindowTest, LosingTheDisplayQuitsLikeEsc) {
  const RunResult reference_run = run_reference({"down", "esc"});
  const struct {
    const char* what;
    std::function<void()> lose;
  } ways[] = {
      {"xkill", [this] { x_session::run_tool({"xkill", "-id", window}); }},
      {"xdotool windowkill", [this] { x_session::run_tool({"xdotool", "windowkill", window}); }},
      {"the X server killed", [] { x_session::stop_xvfb(); }},
  };
  for (const char* renderer : {"software", "opengl"}) {
    for (const auto& way : ways) {
      SCOPED_TRACE(std::string(way.what) + " under the " + renderer + " renderer");
      start_afresh({{"SDL_RENDER_DRIVER", renderer}});
      way.lose();
      const RunResult window_run = finish();
      expect_same_run_as(reference_run, window_run);
      EXPECT_THAT(window_run.err, ::testing::HasSubstr("lost the connection to the X server"));
      x_session::stop_xvfb();
      ASSERT_NE(x_session::start_xvfb(kScreenWidth, kScreenHeight), "");
    }
  }
}

// A quit signal and the server's end at the same moment: whichever the program sees
// first, it ends as ESC does, never waiting on the dead server while it closes the
// window. The race is run a few times, as its outcome depends on timing.
TEST_F(WindowTest, AQuitAsTheServerDiesStillQuitsLikeEsc) {
  constexpr int kRounds = 10;
  const RunResult reference_run = run_reference({"down", "esc"});
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    start_afresh();
    kill(running.pid, SIGTERM);
    x_session::stop_xvfb(SIGKILL);
    expect_same_run_as(reference_run, finish());
    ASSERT_NE(x_session::start_xvfb(kScreenWidth, kScreenHeight), "");
  }
}

// A screen on which no renderer works (8 bits a pixel) fails like any display the
// default cannot use: the run falls back to the next display, here the headless one.
// Asked for by name, the window is refused before anything happens.
TEST_F(WindowTest, TheDefaultFallsBackFromAScreenNoRendererTakes) {
  constexpr int kPaletteDepth = 8;
  x_session::stop_xvfb();
  ASSERT_NE(x_session::start_xvfb(kScreenWidth, kScreenHeight, kPaletteDepth), "");
  const RunResult reference_run = run_reference({"down", "esc"});
  const RunResult fallback = hanread_test::run_program(
      program.program_path(),
      {.args = {kSampleName}, .env = {{"HANREAD_VIDEO", ""}, {"HANREAD_KEYS", "down esc"}}, .working_dir = program.path});
  expect_same_run_as(reference_run, fallback);
  std::filesystem::remove(program.bookmark_path());
  const RunResult named = hanread_test::run_program(
      program.program_path(), {.args = {kSampleName}, .env = {{"HANREAD_VIDEO", "sdl"}}, .working_dir = program.path});
  EXPECT_EQ(named.status, 1);
  EXPECT_EQ(named.out, "");
  EXPECT_THAT(named.err, ::testing::HasSubstr("cannot open a window"));
  EXPECT_FALSE(hanread_test::file_exists(program.bookmark_path()));
}

// A server with no other client resets when its last client leaves (this one ends
// then): the default's probe for a display must not be that client, or the window finds
// no server.
TEST_F(WindowTest, TheDisplayProbeCostsTheServerNoReset) {
  x_session::stop_xvfb();
  ASSERT_NE(x_session::start_xvfb(kScreenWidth, kScreenHeight, x_session::kTrueColourDepth,
                                  x_session::ServerLife::kEndsWithLastClient),
            "");
  const RunResult run = hanread_test::run_program(
      program.program_path(),
      {.args = {kSampleName}, .env = {{"HANREAD_VIDEO", ""}, {"HANREAD_KEYS", "esc"}}, .working_dir = program.path});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
}

// SDL and what it brings are mapped by a run that shows a window, and by no other.
TEST_F(WindowTest, OnlyAWindowRunLoadsTheWindowLibraries) {
  const auto loaded_libraries = [&](const char* video) {
    return hanread_test::run_program(program.program_path(),
                                     {.args = {kSampleName},
                                      .env = {{"HANREAD_VIDEO", video}, {"HANREAD_KEYS", "esc"}, {"LD_DEBUG", "files"}},
                                      .working_dir = program.path})
        .err;
  };
  EXPECT_THAT(loaded_libraries("none"), ::testing::Not(::testing::HasSubstr("libSDL2")));
  EXPECT_THAT(loaded_libraries("sdl"), ::testing::HasSubstr("libSDL2"));
}

// A server that stops answering (frozen) is left after 2 s: the run still keeps its
// place, reports it and ends with status 0.
TEST_F(WindowTest, AFrozenServerIsLeftWithThePlaceKept) {
  constexpr auto kBound = std::chrono::seconds(5);
  const RunResult reference_run = run_reference({"down", "esc"});
  start_afresh();
  x_session::signal_xvfb(SIGSTOP);
  const auto signalled = std::chrono::steady_clock::now();
  kill(running.pid, SIGTERM);
  const RunResult frozen_run = finish();
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, kBound);
  x_session::signal_xvfb(SIGCONT);
  expect_same_run_as(reference_run, frozen_run);
}

TEST_F(WindowTest, QuitSignalsQuitLikeEsc) {
  const RunResult reference_run = run_reference({"down", "esc"});
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal_number));
    start_afresh();
    kill(running.pid, signal_number);
    expect_same_run_as(reference_run, finish());
  }
}

// The window is drawn without loading an OpenGL stack (Mesa's is about 100 MB), unless
// SDL_RENDER_DRIVER asks for SDL's OpenGL renderer.
TEST_F(WindowTest, DrawsWithoutOpenGlUnlessAskedTo) {
  unsetenv("SDL_RENDER_DRIVER");
  const struct {
    std::vector<std::pair<std::string, std::string>> env;
    bool loads_gl;
  } cases[] = {{{}, false}, {{{"SDL_RENDER_DRIVER", "opengl"}}, true}};
  for (const auto& renderer : cases) {
    SCOPED_TRACE(renderer.loads_gl ? "SDL_RENDER_DRIVER=opengl" : "by default");
    start_afresh(renderer.env);
    const std::string maps = hanread_test::read_file("/proc/" + std::to_string(running.pid) + "/maps");
    EXPECT_EQ(maps.find("/libGL") != std::string::npos, renderer.loads_gl);
    x_session::press_key(window, "Escape");
    EXPECT_EQ(finish().status, 0);
  }
}

// Waiting for a key blocks in the event queue: no polling, no timer.
TEST_F(WindowTest, UsesAlmostNoProcessorWhileWaiting) {
  start_window();
  frame_before_key(1);
  const long before = x_session::cpu_ticks(running.pid);
  std::this_thread::sleep_for(std::chrono::seconds(kIdleSeconds));
  const long used = x_session::cpu_ticks(running.pid) - before;
  EXPECT_LT(static_cast<double>(used), kIdleCoreShare * kIdleSeconds * sysconf(_SC_CLK_TCK));
  x_session::press_key(window, "Escape");
  EXPECT_EQ(finish().status, 0);
}

}  // namespace
