// The text view in a real window on a private X server: the glyphs the window shows lie
// in the cells where the layout (the run's own text snapshots) puts them, before and
// after a resize and in and out of full screen; a font pattern that matches nothing, or
// cannot be read, is reported.
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/build_variant.h"
#include "tests/common/program_run.h"
#include "x_session.h"

namespace {

using hanread_test::ProgramDir;
using hanread_test::RunOptions;
using hanread_test::RunResult;
using hanread_test::TempDir;

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;
constexpr uint32_t kInk = 0x102040;
constexpr uint32_t kPaper = 0xF8F0E0;
constexpr const char* kPalette = "102040,f8f0e0";
constexpr int kCaptureTries = 40;
constexpr auto kCaptureStep = std::chrono::milliseconds(50);
constexpr const char* kDocumentName = "sample.txt";

// The default font's cell, D2Coding's "0" by its line at 20 pixels (the cell font's own
// test checks it).
struct CellSize {
  int width;
  int height;
};
constexpr CellSize kCell = {10, 23};

std::string snapshot_path(const std::string& directory, int number) {
  char name[32];
  std::snprintf(name, sizeof name, "/%04d.txt", number);
  return directory + name;
}

// A line of a text snapshot as cells: a character, or 0 for the second cell of a wide
// one.
std::vector<uint32_t> line_cells(const std::string& line) {
  std::vector<uint32_t> cells;
  for (const char* p = line.c_str(); *p != '\0'; p = g_utf8_next_char(p)) {
    const gunichar character = g_utf8_get_char(p);
    cells.push_back(character);
    if (g_unichar_iswide(character)) cells.push_back(0);
  }
  return cells;
}

std::vector<std::vector<uint32_t>> page_cells(const std::string& snapshot) {
  std::vector<std::vector<uint32_t>> lines;
  std::istringstream in(snapshot);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line_cells(line));
  return lines;
}

struct Box {
  int left;
  int top;
  int right;
  int bottom;
};

bool has_ink(const x_session::Picture& picture, Box box, uint32_t background) {
  for (int y = box.top; y < box.bottom; ++y) {
    for (int x = box.left; x < box.right; ++x) {
      if (picture.pixels[static_cast<std::size_t>(y) * picture.width + x] != background) return true;
    }
  }
  return false;
}

// Where the window's picture and the page's cells disagree ("" when they agree): each
// character's cells show ink, each blank cell paper; the status row is ink-backed.
std::string compare_with_layout(const x_session::Picture& picture, const std::vector<std::vector<uint32_t>>& lines,
                                CellSize cell) {
  const int columns = picture.width / cell.width;
  const int rows = picture.height / cell.height;
  const int left = (picture.width - columns * cell.width) / 2;
  const int top = (picture.height - rows * cell.height) / 2;
  if (static_cast<int>(lines.size()) > rows - 1) return "more lines than the window has rows";
  for (int r = 0; r < rows - 1; ++r) {
    const std::vector<uint32_t> none;
    const std::vector<uint32_t>& line = r < static_cast<int>(lines.size()) ? lines[r] : none;
    for (int c = 0; c < columns; ++c) {
      const uint32_t character = c < static_cast<int>(line.size()) ? line[c] : ' ';
      if (character == 0) continue;
      const int width = c + 1 < static_cast<int>(line.size()) && line[c + 1] == 0 ? 2 : 1;
      const Box box{left + c * cell.width, top + r * cell.height, left + (c + width) * cell.width,
                    top + (r + 1) * cell.height};
      if (has_ink(picture, box, kPaper) != (character != ' ')) {
        char where[96];
        std::snprintf(where, sizeof where, "row %d, column %d: U+%04X %s", r, c, character,
                      character != ' ' ? "shows no ink" : "is not blank");
        return where;
      }
    }
  }
  const int status_top = top + (rows - 1) * cell.height;
  if (has_ink(picture, {left, status_top, left + columns * cell.width, status_top + 1}, kInk)) {
    return "the status row is not ink-backed";
  }
  return "";
}

class WindowTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!x_session::xvfb_available()) GTEST_SKIP() << "Xvfb is not installed";
    unsetenv("SDL_VIDEODRIVER");
    ASSERT_NE(x_session::start_xvfb(kScreenWidth, kScreenHeight), "");
    hanread_test::write_file(program.path + "/" + kDocumentName,
                             hanread_test::read_file(hanread_test::source_dir() + "/samples/sample.txt"));
  }

  void TearDown() override { x_session::stop_xvfb(); }

  RunOptions options(const std::vector<std::pair<std::string, std::string>>& extra_env) const {
    RunOptions run{.args = {kDocumentName},
                   .env = {{"HANREAD_VIDEO", "sdl"},
                           {"HANREAD_VIEW", "text"},
                           {"HANREAD_PALETTE", kPalette},
                           {"HANREAD_SNAPSHOTS", shots.path}},
                   .working_dir = program.path};
    run.env.insert(run.env.end(), extra_env.begin(), extra_env.end());
    return run;
  }

  // The layout of key read n, once the program has presented it in a window of that
  // height and written all the page's lines (the file may be seen half written).
  std::vector<std::vector<uint32_t>> page_before_key(int n, int window_height) {
    const std::string path = snapshot_path(shots.path, n);
    EXPECT_TRUE(hanread_test::wait_for_file(path)) << "no snapshot " << n;
    const auto lines = static_cast<std::ptrdiff_t>(window_height / kCell.height - 1);
    std::string text;
    for (int attempt = 0; attempt < kCaptureTries; ++attempt) {
      text = hanread_test::read_file(path);
      if (std::count(text.begin(), text.end(), '\n') == lines) break;
      std::this_thread::sleep_for(kCaptureStep);
    }
    return page_cells(text);
  }

  // The server may still be drawing what the program sent; look again until it shows.
  void expect_window_shows(const std::vector<std::vector<uint32_t>>& lines, int width, int height) {
    std::string difference = "nothing captured";
    x_session::capture_until(window, kCaptureTries, kCaptureStep, [&](const x_session::Picture& picture) {
      difference = picture.width != width || picture.height != height
                       ? "window is " + std::to_string(picture.width) + "x" + std::to_string(picture.height)
                       : compare_with_layout(picture, lines, kCell);
      return difference.empty();
    });
    EXPECT_EQ(difference, "");
  }

  ProgramDir program{build_variant::kProgramName};
  TempDir shots;
  hanread_test::RunningProgram running{};
  std::string window;
};

// The first window has room for 80 x 24 cells, HANREAD_TEXT_SIZE's default; the keys and
// the wheel page; a resize lays the page out again for the window's new grid, from the
// same first character.
TEST_F(WindowTextTest, ShowsEachGlyphInTheCellsTheLayoutGivesItAsItPagesAndAfterAResize) {
  constexpr int kWidth = 80 * kCell.width;
  constexpr int kHeight = 24 * kCell.height;
  hanread_test::start_program(program.program_path(), options({}), &running);
  window = x_session::window_of_process(running.pid);
  ASSERT_NE(window, "") << "no window appeared: " << hanread_test::read_file(running.err_path);
  const std::vector<std::vector<uint32_t>> first = page_before_key(1, kHeight);
  ASSERT_FALSE(first.empty());
  expect_window_shows(first, kWidth, kHeight);

  x_session::press_key(window, "Down");
  const std::vector<std::vector<uint32_t>> second = page_before_key(2, kHeight);
  expect_window_shows(second, kWidth, kHeight);
  x_session::press_key(window, "Up");
  EXPECT_EQ(page_before_key(3, kHeight), first);
  // The wheel towards the reader pages forward, the text view's keymap being the
  // extended one; then back with the wheel the other way.
  constexpr int kWheelDown = 5;
  constexpr int kWheelUp = 4;
  x_session::click(window, kWidth / 2, kHeight / 2, kWheelDown);
  EXPECT_EQ(page_before_key(4, kHeight), second);
  x_session::click(window, kWidth / 2, kHeight / 2, kWheelUp);
  EXPECT_EQ(page_before_key(5, kHeight), first);

  x_session::run_tool({"xdotool", "windowsize", "--sync", window, "700", "500"});
  const std::vector<std::vector<uint32_t>> narrow = page_before_key(6, 500);
  ASSERT_FALSE(narrow.empty());
  EXPECT_EQ(narrow[0][0], first[0][0]) << "the page no longer starts where it did";
  expect_window_shows(narrow, 700, 500);
  x_session::press_key(window, "Escape");
  EXPECT_TRUE(x_session::wait_for_exit(running.pid));
  const RunResult run = hanread_test::finish_program(&running);
  EXPECT_EQ(run.status, 0) << run.err;
}

// Alt+Enter fills the screen, the page laid out again for the screen's grid from the
// same first character; Alt+Enter again gives the window its size back, and the page it
// showed. (A window manager carries full screen out.)
TEST_F(WindowTextTest, AltEnterFillsTheScreenAndGivesTheWindowItsSizeBack) {
  if (!x_session::start_window_manager()) GTEST_SKIP() << "no window manager (jwm) to carry out full screen";
  constexpr int kWidth = 80 * kCell.width;
  constexpr int kHeight = 24 * kCell.height;
  hanread_test::start_program(program.program_path(), options({}), &running);
  window = x_session::window_of_process(running.pid);
  ASSERT_NE(window, "") << "no window appeared: " << hanread_test::read_file(running.err_path);
  const std::vector<std::vector<uint32_t>> windowed = page_before_key(1, kHeight);
  ASSERT_FALSE(windowed.empty());
  expect_window_shows(windowed, kWidth, kHeight);

  x_session::press_key(window, "alt+Return");
  const std::vector<std::vector<uint32_t>> full = page_before_key(2, kScreenHeight);
  ASSERT_FALSE(full.empty());
  EXPECT_EQ(full[0][0], windowed[0][0]) << "the page no longer starts where it did";
  EXPECT_GT(full.size(), windowed.size());
  expect_window_shows(full, kScreenWidth, kScreenHeight);

  x_session::press_key(window, "alt+Return");
  EXPECT_EQ(page_before_key(3, kHeight), windowed);
  expect_window_shows(windowed, kWidth, kHeight);
  x_session::press_key(window, "Escape");
  EXPECT_TRUE(x_session::wait_for_exit(running.pid));
  const RunResult run = hanread_test::finish_program(&running);
  EXPECT_EQ(run.status, 0) << run.err;
}

struct WindowSizeCase {
  const char* text_size;
  int width;
  int height;
};

// The first window has room for HANREAD_TEXT_SIZE's grid; a grid larger than the screen
// gets the screen.
TEST_F(WindowTextTest, TheFirstWindowHoldsTheTextSizesGridWithinTheScreen) {
  const WindowSizeCase cases[] = {
      {"40x10", 40 * kCell.width, 10 * kCell.height},
      {"512x256", kScreenWidth, kScreenHeight},
  };
  for (const WindowSizeCase& c : cases) {
    std::remove(snapshot_path(shots.path, 1).c_str());
    hanread_test::start_program(program.program_path(), options({{"HANREAD_TEXT_SIZE", c.text_size}}), &running);
    window = x_session::window_of_process(running.pid);
    ASSERT_NE(window, "") << c.text_size << ": no window appeared: " << hanread_test::read_file(running.err_path);
    const std::vector<std::vector<uint32_t>> page = page_before_key(1, c.height);
    ASSERT_FALSE(page.empty()) << c.text_size;
    expect_window_shows(page, c.width, c.height);
    x_session::press_key(window, "Escape");
    EXPECT_TRUE(x_session::wait_for_exit(running.pid));
    const RunResult run = hanread_test::finish_program(&running);
    EXPECT_EQ(run.status, 0) << c.text_size << ": " << run.err;
  }
}

struct FontCase {
  const char* pattern;
  int status;
  const char* said;  // on stderr
};

TEST_F(WindowTextTest, SaysWhenTheFontPatternMatchesNoFontOrCannotBeRead) {
  const FontCase cases[] = {
      {"NoSuchFontAnywhere:pixelsize=18", 0, "hanread: no font matches HANREAD_FONT=NoSuchFontAnywhere:pixelsize=18; using "},
      {"D2Coding:size=big", 2, "hanread: HANREAD_FONT is not a fontconfig pattern: D2Coding:size=big"},
  };
  for (const FontCase& c : cases) {
    const RunResult run =
        hanread_test::run_program(program.program_path(), options({{"HANREAD_FONT", c.pattern}, {"HANREAD_KEYS", "down"}}));
    EXPECT_EQ(run.status, c.status) << c.pattern << ": " << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << c.pattern << ": " << run.err;
  }
  // The font that was taken still shows the page.
  EXPECT_TRUE(hanread_test::file_exists(snapshot_path(shots.path, 2)));
}

struct ComposeCacheCase {
  const char* made;       // a directory the reader has made below home, or ""
  bool named;             // ... and named in XCOMPOSECACHE
  const char* expected;   // where the compiled table is then kept, below home
};

bool holds_a_file(const std::string& directory) {
  std::error_code error;
  return std::filesystem::is_directory(directory, error) && !std::filesystem::is_empty(directory, error);
}

// A start keeps libX11's compiled compose table where the reader's own choice puts it,
// else in the reader's cache directory, so that the next start need not compile the
// locale's compose sequences again.
TEST_F(WindowTextTest, AReadersStartKeepsTheCompiledComposeTableWhereTheReaderChose) {
  if (hanread_test::reader_user() < 0) GTEST_SKIP() << "no user to run the program as";
  constexpr const char* kOurs = "/.cache/hanread/compose";
  const ComposeCacheCase cases[] = {
      {"", false, kOurs},
      {"/own-cache", true, "/own-cache"},
      {"/.compose-cache", false, "/.compose-cache"},
  };
  for (const ComposeCacheCase& c : cases) {
    TempDir home;
    RunOptions run = options({{"HANREAD_KEYS", "down"}, {"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}});
    std::vector<std::string> written = {program.path, shots.path, home.path};
    if (c.made[0] != '\0') {
      std::filesystem::create_directory(home.path + c.made);
      written.push_back(home.path + c.made);
    }
    if (c.named) run.env.emplace_back("XCOMPOSECACHE", home.path + c.made);
    hanread_test::run_as_reader(written, home.path, &run);
    const RunResult result = hanread_test::run_program(program.program_path(), run);
    EXPECT_EQ(result.status, 0) << c.expected << ": " << result.err;
    EXPECT_TRUE(holds_a_file(home.path + c.expected)) << c.expected;
    if (std::string(c.expected) != kOurs) {
      EXPECT_FALSE(std::filesystem::exists(home.path + kOurs)) << c.expected;
    }
  }
}

}  // namespace
