// Refusals before anything happens: a display that cannot be reached, a palette that
// cannot be read; and the quiet fall-back when sdl was only the default.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/build_variant.h"
#include "tests/common/program_run.h"

namespace {

using hanread_test::ProgramDir;
using hanread_test::RunResult;
using ::testing::HasSubstr;

// A display number no server uses.
std::string display_nowhere() {
  for (int number = 4711;; ++number) {
    const std::string digits = std::to_string(number);
    const std::filesystem::path socket = std::filesystem::path("/tmp/.X11-unix") / ("X" + digits);
    const std::filesystem::path lock = std::filesystem::path("/tmp") / (".X" + digits + "-lock");
    if (!std::filesystem::exists(socket) && !std::filesystem::exists(lock)) return std::string(1, ':').append(digits);
  }
}

class StartFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    setenv("DISPLAY", display_nowhere().c_str(), 1);
    hanread_test::write_file(program.path + "/doc.txt", "\xC7\xD1\xB1\xDB\r\nline two\r\n");
    // A bookmark from an earlier run, which a refused start must leave alone.
    const std::string earlier(940, '\x5A');
    hanread_test::write_file(program.bookmark_path(), earlier);
  }

  RunResult run(std::vector<std::pair<std::string, std::string>> env) {
    return hanread_test::run_program(program.program_path(), {.args = {"doc.txt"}, .env = env, .working_dir = program.path});
  }

  void expect_refused(const RunResult& result, int status) {
    EXPECT_EQ(result.status, status);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(hanread_test::read_file(program.bookmark_path()), std::string(940, '\x5A'));
  }

  ProgramDir program{build_variant::kProgramName};
};

TEST_F(StartFailureTest, AnUnreachableDisplayAskedForEndsWithSdlsReason) {
  const RunResult result = run({{"HANREAD_VIDEO", "sdl"}});
  expect_refused(result, 1);
  EXPECT_THAT(result.err, HasSubstr("cannot open a window"));
  EXPECT_THAT(result.err, HasSubstr(std::string("DISPLAY=") + std::getenv("DISPLAY")));
}

TEST_F(StartFailureTest, NoDisplayAtAllIsNamed) {
  unsetenv("DISPLAY");
  const RunResult result = run({{"HANREAD_VIDEO", "sdl"}});
  expect_refused(result, 1);
  EXPECT_THAT(result.err, HasSubstr("neither DISPLAY nor WAYLAND_DISPLAY is set"));
}

TEST_F(StartFailureTest, AMalformedPaletteIsRefused) {
  for (const char* palette : {"ffffff", "fffff,000000", "white,black", "ffffff,000000,"}) {
    const RunResult result = run({{"HANREAD_VIDEO", "sdl"}, {"HANREAD_PALETTE", palette}});
    SCOPED_TRACE(palette);
    expect_refused(result, 2);
    EXPECT_THAT(result.err, HasSubstr("HANREAD_PALETTE"));
  }
}

// With no display to reach, the default is the headless back-end (standard output is
// no terminal here), and the run is the same as one that names it.
TEST_F(StartFailureTest, TheDefaultFallsBackWithoutADisplay) {
  const RunResult named = run({{"HANREAD_VIDEO", "none"}, {"HANREAD_KEYS", "down esc"}});
  hanread_test::write_file(program.bookmark_path(), std::string(940, '\x5A'));
  const RunResult fallback = run({{"HANREAD_VIDEO", ""}, {"HANREAD_KEYS", "down esc"}});
  EXPECT_EQ(fallback.status, 0) << fallback.err;
  EXPECT_EQ(fallback.out, named.out);
  EXPECT_THAT(fallback.out, HasSubstr("File Position: "));
  EXPECT_EQ(fallback.err, "");
}

}  // namespace
