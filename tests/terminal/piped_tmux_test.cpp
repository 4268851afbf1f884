// A document piped into the program in a real terminal (tmux): the pipe is the
// document, and the keys come from the terminal itself.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/common/program_run.h"
#include "tests/terminal/tmux_terminal.h"

namespace {

using ::testing::HasSubstr;

constexpr int kColumns = 80;
constexpr int kRows = 24;

TEST(PipedInTmux, ACompressedPipeIsTheDocumentAndTheTerminalGivesTheKeys) {
  if (!hanread_test::tmux_available()) GTEST_SKIP() << "no tmux";
  hanread_test::ProgramDir dir("hanread");
  const std::string sample = hanread_test::read_file(hanread_test::source_dir() + "/samples/sample.txt");
  hanread_test::write_file(dir.path + "/sample.txt", sample);
  // What the same keys give headless on the plain file.
  const hanread_test::RunResult plain = hanread_test::run_program(
      dir.program_path(), {.args = {"sample.txt"}, .env = {{"HANREAD_KEYS", "down"}}, .working_dir = dir.path});
  std::filesystem::remove(dir.bookmark_path());

  const hanread_test::TmuxTerminal terminal(
      kColumns, kRows,
      "cd " + dir.path + " && gzip -c sample.txt | env -i TERM=\"$TERM\" LANG=C.UTF-8 HANREAD_VIDEO=terminal "
      "XDG_CONFIG_HOME=/nonexistent ./hanread; echo EXIT=$?; exec sleep 600");
  ASSERT_TRUE(hanread_test::wait_until([&] { return terminal.screen().find("(stdin)") != std::string::npos; }))
      << terminal.screen();
  terminal.send_keys({"Down"});
  ASSERT_TRUE(hanread_test::wait_until([&] { return terminal.screen().find("(stdin) \u2014 0%") == std::string::npos; }))
      << terminal.screen();
  terminal.send_keys({"Escape"});
  ASSERT_TRUE(hanread_test::wait_until([&] { return terminal.screen().find("EXIT=") != std::string::npos; }))
      << terminal.screen();
  const std::string screen = terminal.screen();
  EXPECT_THAT(screen, HasSubstr("EXIT=0"));
  std::string report = "File Position: ";
  report += std::to_string(hanread_test::reported_position(plain.out));
  report += "/";
  report += std::to_string(sample.size());
  EXPECT_THAT(screen, HasSubstr(report));
  // A pipe's document is kept in no bookmark.
  EXPECT_FALSE(hanread_test::file_exists(dir.bookmark_path()));
}

// While the document still arrives, the status line gives the size read so far, and it
// grows with no key pressed; once the end has come the share stands alone.
TEST(PipedInTmux, TheStatusLineFollowsADocumentStillArriving) {
  if (!hanread_test::tmux_available()) GTEST_SKIP() << "no tmux";
  hanread_test::ProgramDir dir("hanread");
  const std::string sample = hanread_test::read_file(hanread_test::source_dir() + "/samples/sample.txt");
  hanread_test::write_file(dir.path + "/sample.txt", sample);
  const hanread_test::TmuxTerminal terminal(
      kColumns, kRows,
      "cd " + dir.path + " && (cat sample.txt; sleep 1; for i in $(seq 2000); do cat sample.txt; done) | "
      "env -i TERM=\"$TERM\" LANG=C.UTF-8 HANREAD_VIDEO=terminal XDG_CONFIG_HOME=/nonexistent ./hanread; "
      "echo EXIT=$?; exec sleep 600");
  ASSERT_TRUE(hanread_test::wait_until([&] { return terminal.screen().find("0.0 MB so far") != std::string::npos; }))
      << terminal.screen();
  ASSERT_TRUE(hanread_test::wait_until([&] {
    const std::string screen = terminal.screen();
    return screen.find("(stdin) \u2014 0%") != std::string::npos && screen.find("so far") == std::string::npos;
  })) << terminal.screen();
  terminal.send_keys({"Escape"});
  ASSERT_TRUE(hanread_test::wait_until([&] { return terminal.screen().find("EXIT=0") != std::string::npos; }))
      << terminal.screen();
  // The report gives the whole size: the last length came in while the page was shown.
  std::string whole = std::to_string(2001 * sample.size());
  whole += " (";
  EXPECT_THAT(terminal.screen(), HasSubstr(whole));
}

}  // namespace
