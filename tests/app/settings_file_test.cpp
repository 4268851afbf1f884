// The settings file: read before the environment, which wins; a line it cannot take
// ends the run before any file is opened, naming the file and the line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/build_variant.h"
#include "tests/common/program_run.h"
#include "text/layout.h"

namespace {

using hanread_test::ProgramDir;
using hanread_test::RunResult;
using hanread_test::TempDir;
using ::testing::HasSubstr;

// Integer division drops a partial line, so the count follows the layout: a pitch of 28 would give
// 7 lines and pages of 21 bytes.
constexpr int kLinesPerPage = 196 / kLayout.line_pitch;
// Lines of two letters and LF: a page takes exactly three bytes a line.
constexpr int kPageBytes = kLinesPerPage * 3;

// Exactly three full pages, so two Downs from the top can each move a whole page and land on the
// last one, at 2 * kPageBytes.
std::string three_pages() {
  std::string text;
  for (int i = 0; i < 3 * kLinesPerPage; ++i) text += "ab\n";
  return text;
}

// Each instance has its own program and configuration directories, so nothing carries over between
// instances. Within one, the settings file and any bookmark last from run to run; call
// write_settings before the run that should read it.
struct SettingsRun {
  ProgramDir program{build_variant::kProgramName};
  TempDir config;

  std::string file_path() const { return config.path + "/hanread/settings"; }

  void write_settings(const std::string& text) {
    // The temporary directory starts without this subdirectory; creating it again on a second call
    // does no harm.
    std::filesystem::create_directories(config.path + "/hanread");
    hanread_test::write_file(file_path(), text);
  }

  RunResult run(std::vector<std::string> args, std::vector<std::pair<std::string, std::string>> env = {}) {
    hanread_test::write_file(program.path + "/doc.txt", three_pages());
    // Points the program at the test's own settings file instead of that of the user running the
    // tests.
    env.emplace_back("XDG_CONFIG_HOME", config.path);
    return hanread_test::run_program(program.program_path(),
                                     {.args = std::move(args), .env = std::move(env), .working_dir = program.path});
  }
};

TEST(SettingsFile, ItsValuesAreTakenAndTheEnvironmentWins) {
  SettingsRun run;
  // The comment, the blank line and the stray spaces around name and value must all be accepted
  // for the two Downs to take effect.
  run.write_settings("# the keys of a test\n\n  keys =  down down  \nkeymap = extended\n");
  const RunResult from_file = run.run({"doc.txt"});
  EXPECT_EQ(from_file.status, 0) << from_file.err;
  EXPECT_EQ(hanread_test::reported_position(from_file.out), 2 * kPageBytes);

  // A bookmark left by the first run could reopen the document at 2 * kPageBytes; the next
  // position has to be counted from the top.
  std::filesystem::remove(run.program.bookmark_path());
  const RunResult from_environment = run.run({"doc.txt"}, {{"HANREAD_KEYS", "down"}});
  EXPECT_EQ(from_environment.status, 0) << from_environment.err;
  EXPECT_EQ(hanread_test::reported_position(from_environment.out), kPageBytes);
}

TEST(SettingsFile, PrintSettingsNamesWhereEachValueCameFrom) {
  SettingsRun run;
  run.write_settings("keymap = extended\nhanja = glyph\n");
  // The three names cover the three sources: keymap is only in the file, hanja in both, encoding
  // in neither.
  const RunResult printed = run.run({"--print-settings"}, {{"HANREAD_HANJA", "reading"}});
  EXPECT_EQ(printed.status, 0) << printed.err;
  EXPECT_THAT(printed.out, HasSubstr("file " + run.file_path() + ":1"));
  EXPECT_THAT(printed.out, testing::ContainsRegex("keymap +extended +file "));
  EXPECT_THAT(printed.out, testing::ContainsRegex("hanja +reading +environment HANREAD_HANJA"));
  EXPECT_THAT(printed.out, testing::ContainsRegex("encoding +auto +default"));
}

// The line number counts from 1 and includes comments and blank lines, so "# fine\n\nkeymap =
// vi\n" is reported at 3.
struct BadLine {
  const char* file;
  int line;
  const char* said;
};

const BadLine kBadLines[] = {
    {"nonsense\n", 1, "expected name = value"},
    {"keymap = extended\ncolour = red\n", 2, "\"colour\" is no setting; the settings are video, keymap"},
    {"HANREAD_KEYMAP = extended\n", 1, "\"HANREAD_KEYMAP\" is no setting"},
    {"Keymap = extended\n", 1, "\"Keymap\" is no setting"},
    {"# fine\n\nkeymap = vi\n", 3, "keymap = vi is not understood; use classic or extended"},
    {"encoding = latin1\n", 1, "use auto, euc-kr, cp949, utf-8, utf-16le or utf-16be"},
    {"palette = white,black\n", 1, "use INK,PAPER as RRGGBB,RRGGBB"},
    {"keys = down pagedown\n", 1, "holds an unknown key: pagedown"},
    {"snapshots = /nonexistent/shots\n", 1, "is not a writable directory"},
};

// Even with the environment setting the same name, and even for the help: the file is
// wrong, and the user is told where.
TEST(SettingsFile, ABadLineEndsTheRunWithItsFileAndLine) {
  for (const BadLine& bad : kBadLines) {
    SettingsRun run;
    run.write_settings(bad.file);
    for (const char* argument : {"doc.txt", "--help"}) {
      const RunResult result = run.run({argument}, {{"HANREAD_KEYMAP", "classic"}});
      EXPECT_EQ(result.status, 2) << bad.file;
      // Empty output also shows that --help printed no help.
      EXPECT_EQ(result.out, "") << bad.file;
      EXPECT_THAT(result.err, HasSubstr(run.file_path() + ":" + std::to_string(bad.line) + ": ")) << bad.file;
      EXPECT_THAT(result.err, HasSubstr(bad.said)) << bad.file;
      EXPECT_FALSE(hanread_test::file_exists(run.program.bookmark_path())) << bad.file;
    }
  }
}

}  // namespace
