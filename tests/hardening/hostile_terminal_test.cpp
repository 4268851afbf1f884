// Hostile cases on the terminal back-end in a real terminal (tmux): a refused document
// never takes the terminal over; what is said while the page is up (a missing or short
// font, a save that fails in a read-only program directory) is shown once the terminal
// is given back, with the exit report; an unset or unknown TERM, a suspension and every
// signal that ends the program still give the terminal back as it was.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include "support/build_variant.h"
#include "tests/common/program_run.h"
#include "tests/terminal/tmux_terminal.h"

namespace {

using hanread_test::ProgramDir;
using hanread_test::TempDir;
using hanread_test::TmuxTerminal;
using ::testing::HasSubstr;

constexpr int kColumns = 120;
constexpr int kRows = 40;
constexpr long long kThreeGiB = 3LL << 30;

// $1: where the script keeps its notes, and program.sh, which runs the program.
constexpr const char* kScript = R"(cd "$1"
stty -a > stty-before.txt
sh ./program.sh
echo "EXIT=$?"
stty -a > stty-after.txt
: > finished.txt
exec sleep 600
)";

constexpr const char* kShortDocument = "A short document.\r\n";

// The environment of the program: nothing of the test's own but the terminal type, and
// a state directory inside the program's (so that a user's state directory is never
// written), and pages as symbol art. (Temporary directories have no blanks or quotes in
// their names.)
std::string program_command(const ProgramDir& dir, const std::string& document) {
  return "cd " + dir.path +
         " && exec env -i TERM=\"$TERM\" LANG=C.UTF-8 HANREAD_VIDEO=terminal HANREAD_TERM_GRAPHICS=symbols "
         "XDG_STATE_HOME=" +
         dir.path + "/state ./" + dir.program + " " + document;
}

// Block elements or sextants: the page drawn as art.
bool shows_art(const std::string& screen) {
  return screen.find("\xE2\x96") != std::string::npos || screen.find("\xF0\x9F\xAC") != std::string::npos;
}

// A shell with job control, as a user has it: Ctrl-Z stops the program, and fg brings
// it back once the test writes continue.txt.
constexpr const char* kJobControlScript = R"(cd "$1"
stty -a > stty-before.txt
set -m
sh ./program.sh
echo "STOPPED=$?"
until [ -e continue.txt ]; do sleep 0.05; done
fg
echo "EXIT=$?"
stty -a > stty-after.txt
: > finished.txt
exec sleep 600
)";

struct ScriptInTmux {
  explicit ScriptInTmux(const std::string& command, const char* script = kScript, const char* shell = "sh") {
    hanread_test::write_file(notes.path + "/run.sh", script);
    hanread_test::write_file(notes.path + "/program.sh", command + "\n");
    terminal = std::make_unique<TmuxTerminal>(kColumns, kRows,
                                              std::string(shell) + " " + notes.path + "/run.sh " + notes.path);
  }
  std::string note(const char* name) const { return hanread_test::read_file(notes.path + "/" + name); }
  bool finished() const { return hanread_test::file_exists(notes.path + "/finished.txt"); }

  // Once the program has ended: the screen, with the terminal as it was before.
  std::string given_back() const {
    EXPECT_TRUE(hanread_test::wait_until([&] { return finished(); })) << terminal->screen();
    const std::string screen = terminal->screen();
    EXPECT_FALSE(shows_art(screen)) << screen;
    EXPECT_EQ(note("stty-after.txt"), note("stty-before.txt"));
    return screen;
  }

  TempDir notes;
  std::unique_ptr<TmuxTerminal> terminal;
};

bool shows(const ScriptInTmux& run, const std::string& text) {
  return run.terminal->screen().find(text) != std::string::npos;
}

bool shows_page(const ScriptInTmux& run) { return shows_art(run.terminal->screen()); }

class HostileInTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!hanread_test::tmux_available()) GTEST_SKIP() << "tmux is not installed";
  }
  ProgramDir dir{build_variant::kProgramName};
};

TEST_F(HostileInTerminal, TooLargeDocumentIsRefusedWithoutTakingTheTerminal) {
  const int fd = open((dir.path + "/HUGE.TXT").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, kThreeGiB), 0);
  close(fd);
  ScriptInTmux run(program_command(dir, "huge.txt"));
  const std::string screen = run.given_back();
  EXPECT_THAT(screen, HasSubstr("HUGE.TXT is too large"));
  EXPECT_THAT(screen, HasSubstr("EXIT=2"));
}

// What the font loaders say while the page is up (the Korean font's "error" on standard
// output, a short font's warning on standard error) is shown once the terminal is back.
TEST_F(HostileInTerminal, FontMessagesAreShownWhenTheTerminalIsGivenBack) {
  std::remove((dir.path + "/kor10x12.fnt").c_str());
  std::string font = hanread_test::read_file(dir.path + "/eng6x12.fnt");
  font.pop_back();
  hanread_test::write_file(dir.path + "/eng6x12.fnt", font);
  hanread_test::write_file(dir.path + "/DOC.TXT", kShortDocument);
  ScriptInTmux run(program_command(dir, "doc.txt"));
  ASSERT_TRUE(hanread_test::wait_until([&] { return shows_page(run); })) << run.terminal->screen();
  run.terminal->send_keys({"Escape"});
  const std::string screen = run.given_back();
  EXPECT_THAT(screen, HasSubstr("error"));
  EXPECT_THAT(screen, HasSubstr("eng6x12.fnt is 3071 bytes"));
  EXPECT_THAT(screen, HasSubstr("File Position: 0/19 (0%)"));
  EXPECT_THAT(screen, HasSubstr("EXIT=0"));
}

// As root the directory is made read-only by a read-only bind mount in a mount
// namespace of the program's own; chmod would not stop root. The state directory lies
// inside it, so the save fails there too.
TEST_F(HostileInTerminal, ReadOnlyProgramDirectoryShowsTheWarningAndTheReport) {
  hanread_test::write_file(dir.path + "/DOC.TXT", kShortDocument);
  std::string command = program_command(dir, "doc.txt");
  if (geteuid() == 0) {
    const hanread_test::RunResult probe = hanread_test::run_program(
        "/usr/bin/unshare", {.args = {"-m", "sh", "-c", "mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\"",
                                      dir.path}});
    if (probe.status != 0) GTEST_SKIP() << "running as root where no read-only bind mount can be made";
    command = "unshare -m sh -c 'mount --bind " + dir.path + " " + dir.path + " && mount -o remount,bind,ro " +
              dir.path + " && " + program_command(dir, "doc.txt") + "'";
  } else {
    ASSERT_EQ(chmod(dir.path.c_str(), 0555), 0);
  }
  ScriptInTmux run(command);
  ASSERT_TRUE(hanread_test::wait_until([&] { return shows_page(run); })) << run.terminal->screen();
  run.terminal->send_keys({"Escape"});
  const std::string screen = run.given_back();
  chmod(dir.path.c_str(), 0700);
  EXPECT_THAT(screen, HasSubstr("Warning: the bookmark file"));
  EXPECT_THAT(screen, HasSubstr("File Position: 0/19 (0%)"));
  EXPECT_THAT(screen, HasSubstr("EXIT=0"));
  EXPECT_FALSE(hanread_test::file_exists(dir.bookmark_path()));
  EXPECT_FALSE(hanread_test::file_exists(dir.path + "/state")) << "nor could the state directory be made";
}

// The program, its pid written down first, with env's arguments before it, drawing
// symbol art; no core files from the signals below.
std::string program_with(const ProgramDir& dir, const std::string& environment) {
  return "cd " + dir.path + " && ulimit -c 0 && echo $$ > pid.txt && exec env -i " + environment + " XDG_STATE_HOME=" +
         dir.path + "/state HANREAD_VIDEO=terminal HANREAD_TERM_GRAPHICS=symbols ./" + dir.program + " doc.txt";
}

pid_t program_pid(const ProgramDir& dir) {
  EXPECT_TRUE(hanread_test::wait_for_file(dir.path + "/pid.txt"));
  std::string pid;
  EXPECT_TRUE(hanread_test::wait_until([&] {
    pid = hanread_test::read_file(dir.path + "/pid.txt");
    return !pid.empty() && pid.back() == '\n';
  }));
  return static_cast<pid_t>(std::stol(pid));
}

// The process state of /proc/PID/stat: 'T' while stopped.
char process_state(pid_t pid) {
  const std::string stat = hanread_test::read_file("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t after_name = stat.rfind(')');
  return after_name == std::string::npos || after_name + 2 >= stat.size() ? '?' : stat[after_name + 2];
}

// Without TERM, or with one no terminal database knows, keys are read as an ANSI
// terminal sends them.
TEST_F(HostileInTerminal, AnUnsetOrUnknownTermNeitherAbortsNorLosesTheKeys) {
  hanread_test::write_file(dir.path + "/DOC.TXT", kShortDocument);
  for (const char* term : {"", "TERM=no-such-terminal"}) {
    ScriptInTmux run(program_with(dir, std::string(term) + " LANG=C.UTF-8"));
    ASSERT_TRUE(hanread_test::wait_until([&] { return shows_page(run); })) << term << run.terminal->screen();
    run.terminal->send_keys({"Escape"});
    const std::string screen = run.given_back();
    EXPECT_THAT(screen, HasSubstr("EXIT=0")) << term;
    EXPECT_THAT(screen, HasSubstr("File Position: 0/19 (0%)")) << term;
  }
}

struct Suspension {
  const char* name;
  const char* key;  // null: SIGTSTP instead
};

class Suspended : public HostileInTerminal, public ::testing::WithParamInterface<Suspension> {};

// Ctrl-Z or SIGTSTP: the normal screen and the terminal's own settings while stopped;
// fg brings the page back, and the keys work again.
TEST_P(Suspended, GivesTheTerminalBackUntilContinued) {
  hanread_test::write_file(dir.path + "/DOC.TXT", kShortDocument);
  ScriptInTmux run(program_with(dir, "TERM=\"$TERM\" LANG=C.UTF-8"), kJobControlScript, "bash");
  ASSERT_TRUE(hanread_test::wait_until([&] { return shows_page(run); })) << run.terminal->screen();
  const pid_t pid = program_pid(dir);
  if (GetParam().key != nullptr) {
    run.terminal->send_keys({GetParam().key});
  } else {
    ASSERT_EQ(kill(pid, SIGTSTP), 0);
  }
  ASSERT_TRUE(hanread_test::wait_until([&] { return shows(run, "STOPPED="); })) << run.terminal->screen();
  EXPECT_EQ(process_state(pid), 'T');
  EXPECT_FALSE(shows_page(run)) << run.terminal->screen();
  EXPECT_EQ(run.terminal->pane_format("#{cursor_flag}#{alternate_on}"), "10") << "cursor shown, normal screen";
  const hanread_test::RunResult stty =
      hanread_test::run_program("/bin/stty", {.args = {"-a", "-F", run.terminal->pane_format("#{pane_tty}")}});
  EXPECT_EQ(stty.out, run.note("stty-before.txt")) << "the terminal's settings while stopped";
  hanread_test::write_file(run.notes.path + "/continue.txt", "");
  ASSERT_TRUE(hanread_test::wait_until([&] { return shows_page(run); })) << run.terminal->screen();
  run.terminal->send_keys({"Escape"});
  const std::string screen = run.given_back();
  EXPECT_THAT(screen, HasSubstr("EXIT=0"));
  EXPECT_THAT(screen, HasSubstr("File Position: 0/19 (0%)"));
}

INSTANTIATE_TEST_SUITE_P(Ways, Suspended,
                         ::testing::Values(Suspension{"CtrlZ", "C-z"}, Suspension{"SIGTSTP", nullptr}),
                         [](const ::testing::TestParamInfo<Suspension>& info) { return std::string(info.param.name); });

class EndingSignal : public HostileInTerminal, public ::testing::WithParamInterface<int> {};

// Every signal whose default action ends the program: the terminal is given back
// whole, keypad mode included, and the program ends by that signal.
TEST_P(EndingSignal, GivesTheTerminalBackAndEndsByIt) {
  hanread_test::write_file(dir.path + "/DOC.TXT", kShortDocument);
  ScriptInTmux run(program_with(dir, "TERM=\"$TERM\" LANG=C.UTF-8"));
  ASSERT_TRUE(hanread_test::wait_until([&] { return shows_page(run); })) << run.terminal->screen();
  ASSERT_EQ(kill(program_pid(dir), GetParam()), 0);
  const std::string screen = run.given_back();
  EXPECT_THAT(screen, HasSubstr("EXIT=" + std::to_string(128 + GetParam())));
  EXPECT_EQ(run.terminal->pane_format("#{cursor_flag}#{keypad_cursor_flag}#{keypad_flag}#{alternate_on}"), "1000")
      << "cursor shown, cursor and keypad keys in normal mode, normal screen";
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal,
                         ::testing::Values(SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF, SIGTRAP,
                                           SIGSYS, SIGPIPE, SIGSEGV, SIGABRT, SIGRTMIN),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == SIGRTMIN ? std::string("SIGRTMIN")
                                                         : std::string("SIG") + sigabbrev_np(info.param);
                         });

}  // namespace
