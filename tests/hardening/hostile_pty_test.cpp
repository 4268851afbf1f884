// The terminal back-end on a pseudo-terminal that the test plays: answers to the
// program's questions that come late, split, huge or as garbage, a terminal of 65535 x
// 65535 cells, and a terminal nobody reads when a quit signal comes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "support/build_variant.h"
#include "tests/common/bookmark_layout.h"
#include "tests/common/program_run.h"

namespace {

using hanread_test::ProgramDir;
using hanread_test::PtyProgram;
using std::chrono::milliseconds;

constexpr const char* kQuestionsEnd = "\033[c";
constexpr const char* kEsc = "\033";
constexpr const char* kDown = "\033[B";
constexpr const char* kSixelStart = "\033P";
constexpr auto kAnswerDelay = milliseconds(300);
constexpr auto kSplitDelay = milliseconds(100);
constexpr auto kPatience = milliseconds(5000);
constexpr auto kQuitBound = milliseconds(1000);

class HostilePty : public ::testing::Test {
 protected:
  void SetUp() override {
    hanread_test::write_file(dir.path + "/sample.txt",
                             hanread_test::read_file(hanread_test::source_dir() + "/samples/sample.txt"));
  }

  void start(std::vector<std::pair<std::string, std::string>> env, int columns = 100, int rows = 30) {
    env.emplace_back("HANREAD_VIDEO", "terminal");
    env.emplace_back("TERM", "xterm-256color");
    hanread_test::start_in_pty(dir.program_path(), {.args = {"sample.txt"}, .env = env, .working_dir = dir.path},
                               columns, rows, &program);
  }

  void wait_for_questions() { ASSERT_TRUE(hanread_test::read_pty_until(&program, kQuestionsEnd, kPatience)); }

  bool still_running() { return waitpid(program.pid, nullptr, WNOHANG) == 0; }

  // Esc ends the run with the report of the page it was on.
  void expect_esc_quits() {
    hanread_test::type_in_pty(&program, kEsc);
    EXPECT_EQ(hanread_test::finish_pty_program(&program, kPatience), 0);
    EXPECT_THAT(program.output, ::testing::HasSubstr("File Position: "));
  }

  ProgramDir dir{build_variant::kProgramName};
  PtyProgram program{};
};

// As a slow link delivers it: the ESC of the answer, then its rest. The ESC is no Esc
// key, and the answer counts: the page after is drawn in sixels.
TEST_F(HostilePty, ALateSplitAnswerIsNoEscKey) {
  start({});
  wait_for_questions();
  std::this_thread::sleep_for(kAnswerDelay);
  hanread_test::type_in_pty(&program, kEsc);
  std::this_thread::sleep_for(kSplitDelay);
  hanread_test::type_in_pty(&program, "[?62;4c");
  std::this_thread::sleep_for(kSplitDelay);
  ASSERT_TRUE(still_running()) << program.output;
  EXPECT_EQ(program.output.find(kSixelStart), std::string::npos) << "the first page is text";
  hanread_test::type_in_pty(&program, kDown);
  EXPECT_TRUE(hanread_test::read_pty_until(&program, kSixelStart, kPatience));
  expect_esc_quits();
}

// Garbage for an answer (4 KB of an answer that never ends) swallows no key typed
// after it, even while the program still waits for its answers: the Down pages.
TEST_F(HostilePty, GarbageSwallowsNoKeyTypedAfterIt) {
  ProgramDir headless{build_variant::kProgramName};
  hanread_test::write_file(headless.path + "/sample.txt", hanread_test::read_file(dir.path + "/sample.txt"));
  const hanread_test::RunResult reference = hanread_test::run_program(
      headless.program_path(), {.args = {"sample.txt"}, .env = {{"HANREAD_KEYS", "down esc"}}, .working_dir = headless.path});
  start({});
  wait_for_questions();
  hanread_test::type_in_pty(&program, "\033_G" + std::string(4000, 'x'));
  std::this_thread::sleep_for(milliseconds(20));
  hanread_test::type_in_pty(&program, kDown);
  std::this_thread::sleep_for(kAnswerDelay);
  expect_esc_quits();
  EXPECT_EQ(hanread_test::reported_position(program.output), hanread_test::reported_position(reference.out));
}

// A text area of 2147483647 pixels a side is no report; the page is drawn all the same.
TEST_F(HostilePty, AHugePixelReportIsNoReport) {
  start({});
  wait_for_questions();
  hanread_test::type_in_pty(&program, "\033[4;2147483647;2147483647t\033[?62;4c");
  EXPECT_TRUE(hanread_test::read_pty_until(&program, kSixelStart, kPatience));
  expect_esc_quits();
}

class HugeTerminal : public HostilePty, public ::testing::WithParamInterface<const char*> {};

// 65535 x 65535 cells: the pictures keep to a size a screen has.
TEST_P(HugeTerminal, ShowsPagesAndQuits) {
  constexpr int kMostCells = 65535;
  start({{"HANREAD_TERM_GRAPHICS", GetParam()}, {"HANREAD_KEYS", "down esc"}}, kMostCells, kMostCells);
  EXPECT_EQ(hanread_test::finish_pty_program(&program, milliseconds(30000)), 0);
  EXPECT_THAT(program.output, ::testing::HasSubstr("File Position: "));
}

INSTANTIATE_TEST_SUITE_P(Pictures, HugeTerminal, ::testing::Values("sixel", "symbols", "text"));

// The system call the process is in, as /proc tells it; -1 when it runs.
long system_call(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  std::string first;
  in >> first;
  return first.empty() || first == "running" ? -1 : std::stol(first);
}

class UnreadTerminal : public HostilePty, public ::testing::WithParamInterface<int> {};

// Sixel pages until the terminal's buffer is full and a write blocks; then the signal:
// the run ends within a second, with its place saved.
TEST_P(UnreadTerminal, AQuitSignalEndsABlockedWrite) {
  constexpr long kWrite = 1;
  start({{"HANREAD_TERM_GRAPHICS", "sixel"}, {"HANREAD_KEYS", "down down down down down down down down esc"}});
  const auto give_up = std::chrono::steady_clock::now() + kPatience;
  while (system_call(program.pid) != kWrite && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(milliseconds(10));
  }
  std::this_thread::sleep_for(milliseconds(100));
  ASSERT_EQ(system_call(program.pid), kWrite) << "the program never blocked in a write";
  const auto signalled = std::chrono::steady_clock::now();
  kill(program.pid, GetParam());
  EXPECT_EQ(hanread_test::finish_pty_program(&program, kPatience, false), 0);
  EXPECT_LE(std::chrono::steady_clock::now() - signalled, kQuitBound);
  const std::string list = hanread_test::read_file(dir.bookmark_path());
  ASSERT_EQ(list.size(), hanread_test::kListBytes) << "no bookmark file saved";
  EXPECT_GT(hanread_test::le32_field(list, hanread_test::kPositionAt), 0) << "the place of a later page";
}

INSTANTIATE_TEST_SUITE_P(Signals, UnreadTerminal, ::testing::Values(SIGTERM, SIGHUP, SIGINT));

}  // namespace
