// The program in a real terminal (tmux): pages drawn as symbol art, keys turning them,
// and the terminal given back as it was on every way out.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/build_variant.h"
#include "tests/common/program_run.h"
#include "tests/terminal/tmux_terminal.h"

namespace {

using hanread_test::TmuxTerminal;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr int kColumns = 120;
constexpr int kRows = 40;

// The program runs between two stty -a, its pid written down, its exit status shown.
constexpr const char* kScript = R"(cd "$1"
stty -a > stty-before.txt
sh -c 'echo $$ > pid.txt; exec env -i TERM="$TERM" LANG=C.UTF-8 HANREAD_VIDEO=terminal $1 "./$0" sample.txt' "$2" "$3"
echo "EXIT=$?"
stty -a > stty-after.txt
: > finished.txt
exec sleep 600
)";

// The pages as symbol art, which these tests look for.
constexpr const char* kSymbolArt = "HANREAD_TERM_GRAPHICS=symbols";

struct ProgramInTmux {
  // settings: more NAME=VALUE words for the program's environment.
  explicit ProgramInTmux(int columns = kColumns, int rows = kRows, const char* missing_font = nullptr,
                         const std::string& settings = kSymbolArt)
      : dir(build_variant::kProgramName) {
    if (missing_font != nullptr) std::remove((dir.path + "/" + missing_font).c_str());
    hanread_test::write_file(dir.path + "/sample.txt",
                             hanread_test::read_file(hanread_test::source_dir() + "/samples/sample.txt"));
    hanread_test::write_file(dir.path + "/run.sh", kScript);
    terminal = std::make_unique<TmuxTerminal>(
        columns, rows,
        "sh " + dir.path + "/run.sh " + dir.path + " " + build_variant::kProgramName + " '" + settings + "'");
  }
  std::string file(const char* name) const { return hanread_test::read_file(dir.path + "/" + name); }
  bool finished() const { return hanread_test::file_exists(dir.path + "/finished.txt"); }
  pid_t pid() const { return static_cast<pid_t>(std::stol(file("pid.txt"))); }

  hanread_test::ProgramDir dir;
  std::unique_ptr<TmuxTerminal> terminal;
};

// Every row but the last (the status line).
std::string picture_of(const std::string& screen) {
  const std::size_t last_row = screen.rfind('\n', screen.size() >= 2 ? screen.size() - 2 : 0);
  return screen.substr(0, last_row == std::string::npos ? 0 : last_row);
}

// Block elements (U+2580..U+259F) or sextants (U+1FB00..U+1FB3B), as UTF-8.
int art_characters(const std::string& text) {
  int count = 0;
  for (std::size_t i = 0; i + 2 < text.size(); ++i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    if ((byte(0) == 0xE2 && byte(1) == 0x96 && byte(2) >= 0x80 && byte(2) <= 0x9F) ||
        (i + 3 < text.size() && byte(0) == 0xF0 && byte(1) == 0x9F && byte(2) == 0xAC)) {
      ++count;
    }
  }
  return count;
}

// A page of text drawn as art shows many symbols.
constexpr int kArtOfAPage = 200;

bool shows_a_page(const std::string& screen) { return art_characters(picture_of(screen)) > kArtOfAPage; }

// least_art: fewer for a page without Hangul.
std::string wait_for_page(const ProgramInTmux& run, int least_art = kArtOfAPage) {
  std::string screen;
  EXPECT_TRUE(hanread_test::wait_until([&] {
    screen = run.terminal->screen();
    return art_characters(picture_of(screen)) > least_art;
  })) << screen;
  return screen;
}

std::string wait_for_change(const ProgramInTmux& run, const std::string& before) {
  std::string screen;
  EXPECT_TRUE(hanread_test::wait_until([&] {
    screen = run.terminal->screen();
    return shows_a_page(screen) && picture_of(screen) != picture_of(before);
  })) << screen;
  return screen;
}

// stty -a without the window size, which a resize changes.
std::string terminal_settings(std::string stty) {
  for (const char* field : {"rows ", "columns "}) {
    const std::size_t at = stty.find(field);
    if (at != std::string::npos) stty.erase(at, stty.find(';', at) + 1 - at);
  }
  return stty;
}

// After the program: the normal screen with the exit report, no art, the same tty.
void expect_given_back(const ProgramInTmux& run) {
  ASSERT_TRUE(hanread_test::wait_until([&] { return run.finished(); })) << run.terminal->screen();
  const std::string screen = run.terminal->screen();
  EXPECT_THAT(screen, HasSubstr("File Position: "));
  EXPECT_THAT(screen, HasSubstr("EXIT="));
  EXPECT_EQ(art_characters(screen), 0) << screen;
  EXPECT_EQ(terminal_settings(run.file("stty-after.txt")), terminal_settings(run.file("stty-before.txt")));
}

class TerminalInTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!hanread_test::tmux_available()) GTEST_SKIP() << "tmux is not installed";
  }
};

TEST_F(TerminalInTmux, KeysTurnPagesAndEscGivesTheTerminalBack) {
  ProgramInTmux run;
  const std::string first = wait_for_page(run);
  EXPECT_THAT(first, HasSubstr("Hanread"));  // the status line
  run.terminal->send_keys({"Down"});
  const std::string second = wait_for_change(run, first);
  run.terminal->send_keys({"Up"});
  const std::string back = wait_for_change(run, second);
  EXPECT_EQ(picture_of(back), picture_of(first)) << "Up returns to the first page";
  run.terminal->send_keys({"Home"});
  run.terminal->send_keys({"x"});
  run.terminal->send_keys({"Escape"});
  expect_given_back(run);
  EXPECT_THAT(run.terminal->screen(), HasSubstr("File Position: 0/"));
}

// The extended keymap's keys as a terminal sends them: PgDn and PgUp turn pages, End
// shows the page that ends the document, q quits.
TEST_F(TerminalInTmux, ExtendedKeymapKeysTurnPagesAndQQuits) {
  hanread_test::ProgramDir reference_dir(build_variant::kProgramName);
  hanread_test::write_file(reference_dir.path + "/sample.txt",
                           hanread_test::read_file(hanread_test::source_dir() + "/samples/sample.txt"));
  const hanread_test::RunResult reference = hanread_test::run_program(
      reference_dir.program_path(), {.args = {"sample.txt"},
                                     .env = {{"HANREAD_KEYMAP", "extended"}, {"HANREAD_KEYS", "end"}},
                                     .working_dir = reference_dir.path});
  const std::size_t report = reference.out.rfind("File Position: ");
  ASSERT_NE(report, std::string::npos) << reference.out;
  const std::string end_report = reference.out.substr(report, reference.out.find('\n', report) - report);

  ProgramInTmux run(kColumns, kRows, nullptr, "HANREAD_KEYMAP=extended");
  const std::string first = wait_for_page(run);
  run.terminal->send_keys({"NPage"});
  const std::string second = wait_for_change(run, first);
  run.terminal->send_keys({"PPage"});
  EXPECT_EQ(picture_of(wait_for_change(run, second)), picture_of(first)) << "PgUp returns to the first page";
  run.terminal->send_keys({"End"});
  wait_for_change(run, first);
  run.terminal->send_keys({"q"});
  expect_given_back(run);
  EXPECT_THAT(run.terminal->screen(), HasSubstr(end_report));
  EXPECT_THAT(run.terminal->screen(), HasSubstr("EXIT=0"));
}

struct QuitCase {
  const char* name;
  int signal_number;     // 0: a key instead
  const char* key;
};

class TerminalQuits : public TerminalInTmux, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(TerminalQuits, LikeEscAndGiveTheTerminalBack) {
  ProgramInTmux run;
  const std::string first = wait_for_page(run);
  run.terminal->send_keys({"Down"});
  wait_for_change(run, first);
  if (GetParam().signal_number != 0) {
    ASSERT_EQ(kill(run.pid(), GetParam().signal_number), 0);
  } else {
    run.terminal->send_keys({GetParam().key});
  }
  expect_given_back(run);
  EXPECT_THAT(run.terminal->screen(), Not(HasSubstr("File Position: 0/"))) << "the second page was kept";
}

INSTANTIATE_TEST_SUITE_P(Ways, TerminalQuits,
                         ::testing::Values(QuitCase{"SIGTERM", SIGTERM, nullptr}, QuitCase{"SIGINT", SIGINT, nullptr},
                                           QuitCase{"SIGHUP", SIGHUP, nullptr}, QuitCase{"CtrlC", 0, "C-c"}),
                         [](const ::testing::TestParamInfo<QuitCase>& info) { return std::string(info.param.name); });

// The status line lands on the new last row only when the page is drawn afresh.
TEST_F(TerminalInTmux, ARedrawFollowsAResize) {
  ProgramInTmux run;
  wait_for_page(run);
  run.terminal->resize(100, 32);
  std::string screen;
  EXPECT_TRUE(hanread_test::wait_until([&] {
    screen = run.terminal->screen();
    const std::size_t last_row = screen.rfind('\n', screen.size() - 2);
    return shows_a_page(screen) && screen.find("Hanread", last_row) != std::string::npos;
  })) << screen;
  run.terminal->send_keys({"Escape"});
  expect_given_back(run);
}

// "error" is printed while the page is up; it must not vanish with the alternate screen.
TEST_F(TerminalInTmux, ConsoleTextOfGraphicsModeShowsAfterwards) {
  ProgramInTmux run(kColumns, kRows, "kor10x12.fnt");
  wait_for_page(run, 0);
  run.terminal->send_keys({"Escape"});
  expect_given_back(run);
  EXPECT_THAT(run.terminal->screen(), HasSubstr("error"));
}

// Without the single-byte font the program ends from inside graphics mode.
TEST_F(TerminalInTmux, AnEndFromInsideGraphicsModeGivesTheTerminalBack) {
  ProgramInTmux run(kColumns, kRows, "eng6x12.fnt");
  ASSERT_TRUE(hanread_test::wait_until([&] { return run.finished(); })) << run.terminal->screen();
  const std::string screen = run.terminal->screen();
  EXPECT_THAT(screen, HasSubstr("EXIT="));
  EXPECT_EQ(art_characters(screen), 0) << screen;
  EXPECT_EQ(terminal_settings(run.file("stty-after.txt")), terminal_settings(run.file("stty-before.txt")));
}

// A snapshot that cannot be written is reported on stderr while the page is up.
TEST_F(TerminalInTmux, ErrorMessagesOfGraphicsModeShowAfterwards) {
  hanread_test::TempDir snapshots;
  const std::string gone = snapshots.path + "/gone";
  ASSERT_EQ(mkdir(gone.c_str(), 0755), 0);
  ProgramInTmux run(kColumns, kRows, nullptr, std::string(kSymbolArt) + " HANREAD_SNAPSHOTS=" + gone);
  const std::string first = wait_for_page(run);
  ASSERT_TRUE(hanread_test::wait_until([&] { return hanread_test::file_exists(gone + "/0001.png"); }));
  std::filesystem::remove_all(gone);
  run.terminal->send_keys({"Down"});
  wait_for_change(run, first);
  run.terminal->send_keys({"Escape"});
  expect_given_back(run);
  EXPECT_THAT(run.terminal->screen(), HasSubstr("cannot write snapshot"));
}

TEST_F(TerminalInTmux, ACrashStillGivesTheTerminalBack) {
  ProgramInTmux run;
  wait_for_page(run);
  ASSERT_EQ(kill(run.pid(), SIGSEGV), 0);
  ASSERT_TRUE(hanread_test::wait_until([&] { return run.finished(); })) << run.terminal->screen();
  const std::string screen = run.terminal->screen();
  EXPECT_THAT(screen, HasSubstr("EXIT=139"));
  EXPECT_EQ(art_characters(screen), 0) << screen;
  EXPECT_EQ(terminal_settings(run.file("stty-after.txt")), terminal_settings(run.file("stty-before.txt")));
}

TEST_F(TerminalInTmux, ATooSmallTerminalSaysSo) {
  ProgramInTmux run(30, 10);
  std::string screen;
  EXPECT_TRUE(hanread_test::wait_until([&] {
    screen = run.terminal->screen();
    return screen.find("Terminal too small") != std::string::npos;
  })) << screen;
  EXPECT_EQ(art_characters(screen), 0);
  run.terminal->send_keys({"Escape"});
  expect_given_back(run);
}

}  // namespace
