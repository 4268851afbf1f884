// The program in a real terminal (tmux): pages written as text and drawn as symbol art,
// keys turning them, and the terminal given back as it was on every way out.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <glib.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/page_text.h"
#include "screen/screen.h"
#include "support/build_variant.h"
#include "tests/common/program_run.h"
#include "tests/terminal/tmux_terminal.h"
#include "text/layout.h"
#include "text/frame_text.h"

namespace {

using hanread_test::TmuxTerminal;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr int kColumns = 120;
constexpr int kRows = 40;

// The program runs between two stty -a, its pid written down, its exit status shown.
constexpr const char* kScript = R"(cd "$1"
stty -a > stty-before.txt
sh -c 'echo $$ > pid.txt; exec env -i TERM="$TERM" LANG=C.UTF-8 XDG_STATE_HOME="$PWD/state" HANREAD_VIDEO=terminal $1 "./$0" sample.txt' "$2" "$3"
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

// The screen once shows() holds for it and it has stopped changing: a page larger than
// the pty's buffer reaches tmux in pieces, and a capture can fall between them.
std::string wait_for_settled(const ProgramInTmux& run, const std::function<bool(const std::string&)>& shows) {
  std::string screen;
  EXPECT_TRUE(hanread_test::wait_until([&] {
    const std::string previous = std::exchange(screen, run.terminal->screen());
    return screen == previous && shows(screen);
  })) << screen;
  return screen;
}

// least_art: fewer for a page without Hangul.
std::string wait_for_page(const ProgramInTmux& run, int least_art = kArtOfAPage) {
  return wait_for_settled(run, [&](const std::string& screen) { return art_characters(picture_of(screen)) > least_art; });
}

std::string wait_for_change(const ProgramInTmux& run, const std::string& before) {
  return wait_for_settled(
      run, [&](const std::string& screen) { return shows_a_page(screen) && picture_of(screen) != picture_of(before); });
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

  ProgramInTmux run(kColumns, kRows, nullptr, std::string(kSymbolArt) + " HANREAD_KEYMAP=extended");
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

void quit_by(const ProgramInTmux& run, const QuitCase& quit) {
  if (quit.signal_number != 0) {
    ASSERT_EQ(kill(run.pid(), quit.signal_number), 0);
  } else {
    run.terminal->send_keys({quit.key});
  }
}

class TerminalQuits : public TerminalInTmux, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(TerminalQuits, LikeEscAndGiveTheTerminalBack) {
  ProgramInTmux run;
  const std::string first = wait_for_page(run);
  run.terminal->send_keys({"Down"});
  wait_for_change(run, first);
  quit_by(run, GetParam());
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

// The page's text as tmux shows it: each line of the layout on its row, the page
// centred across, lines two rows apart where the rows allow; a narrow character in a
// wide unit is followed by the blank it leaves.
constexpr std::size_t kWindowSize = 2000;
constexpr int16_t kPageHeight = 196;

struct TextPage {
  std::vector<std::string> rows;
  std::size_t next;  // where the next page begins
  std::string first_line;
  std::string share;  // of the document before the page, as the status line shows it
};

TextPage expected_page(std::size_t position, int columns, int rows) {
  if (screen_geometry.width == 0) screen_init();
  const std::string document = hanread_test::read_file(hanread_test::source_dir() + "/samples/sample.txt");
  std::string window = document.substr(position, kWindowSize);
  const auto* text = reinterpret_cast<const uint8_t*>(window.c_str());
  static PageTextRows page;
  const uint8_t* end = text + window.size();
  lay_out_page_text(0, 0, kPageHeight, text, end, &page);
  TextPage expected;
  char share[16];
  std::snprintf(share, sizeof share, " %zu%%", position * 100 / document.size());
  expected.share = share;
  expected.next = position + static_cast<std::size_t>(lay_out_page(0, 0, kPageHeight, text, end, [](const PlacedUnit&) {}));
  expected.rows.assign(static_cast<std::size_t>(rows - 1), "");
  const int left = (columns - page.columns) / 2;
  const int step = rows - 1 >= 2 * page.line_count ? 2 : 1;
  for (int line = 0; line < page.line_count; ++line) {
    const PageTextLine& units = page.lines[line];
    if (units.count == 0) continue;
    std::string row(static_cast<std::size_t>(left), ' ');
    for (int i = 0; i < units.count; ++i) {
      const gunichar character = units.units[i].character;
      if (character == 0) {
        row.append(units.units[i].cells, ' ');
        continue;
      }
      char bytes[8];
      row.append(bytes, static_cast<std::size_t>(g_unichar_to_utf8(character, bytes)));
      if (!g_unichar_iswide(character)) row.append(units.units[i].cells - 1u, ' ');
    }
    row.erase(row.find_last_not_of(' ') + 1);
    if (expected.first_line.empty()) expected.first_line = row.substr(static_cast<std::size_t>(left));
    expected.rows[static_cast<std::size_t>(line * step)] = row;
  }
  return expected;
}

std::vector<std::string> screen_rows(const std::string& screen) {
  std::vector<std::string> rows;
  std::size_t start = 0;
  for (std::size_t end; (end = screen.find('\n', start)) != std::string::npos; start = end + 1) {
    rows.push_back(screen.substr(start, end - start));
  }
  return rows;
}

// Every row above the status line as the page's text lays it out.
bool shows_text_page(const std::string& screen, const TextPage& page) {
  std::vector<std::string> rows = screen_rows(screen);
  if (rows.size() < page.rows.size() + 1) return false;
  rows.resize(page.rows.size());
  return rows == page.rows;
}

// The double-size page fits 80 x 24; the native-size one needs 128 columns.
constexpr int kTextColumns = build_variant::kNativeSize ? 128 : 80;
constexpr int kTextRows = 24;

// Settled, so that the status line drawn after the page is there too.
std::string wait_for_text_page(const ProgramInTmux& run, const TextPage& page) {
  const std::string screen =
      wait_for_settled(run, [&](const std::string& shown) { return shows_text_page(shown, page); });
  if (!shows_text_page(screen, page)) ADD_FAILURE() << "expected:\n" << ::testing::PrintToString(page.rows);
  return screen;
}

TEST_F(TerminalInTmux, TextShowsThePagesLinesAndKeysTurnThem) {
  ProgramInTmux run(kTextColumns, kTextRows, nullptr, "");
  const TextPage first = expected_page(0, kTextColumns, kTextRows);
  const std::string screen = wait_for_text_page(run, first);
  EXPECT_THAT(screen_rows(screen).back(), HasSubstr("SAMPLE.TXT")) << "the status line";
  EXPECT_THAT(screen_rows(screen).back(), HasSubstr("0%"));
  run.terminal->send_keys({"Down"});
  const TextPage second = expected_page(first.next, kTextColumns, kTextRows);
  wait_for_text_page(run, second);
  run.terminal->send_keys({"Up"});
  wait_for_text_page(run, first);
  run.terminal->send_keys({"Escape"});
  expect_given_back(run);
  EXPECT_THAT(run.terminal->screen(), Not(HasSubstr(first.first_line))) << "the page left with the alternate screen";
}

class TextQuits : public TerminalInTmux, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(TextQuits, LikeEscAndGiveTheTerminalBack) {
  ProgramInTmux run(kTextColumns, kTextRows, nullptr, "");
  const TextPage first = expected_page(0, kTextColumns, kTextRows);
  wait_for_text_page(run, first);
  run.terminal->send_keys({"Down"});
  const TextPage second = expected_page(first.next, kTextColumns, kTextRows);
  wait_for_text_page(run, second);
  quit_by(run, GetParam());
  expect_given_back(run);
  const std::string screen = run.terminal->screen();
  EXPECT_THAT(screen, HasSubstr("File Position: " + std::to_string(first.next) + "/"));
  EXPECT_THAT(screen, Not(HasSubstr(second.first_line)));
}

INSTANTIATE_TEST_SUITE_P(Ways, TextQuits,
                         ::testing::Values(QuitCase{"Esc", 0, "Escape"}, QuitCase{"SIGTERM", SIGTERM, nullptr},
                                           QuitCase{"SIGINT", SIGINT, nullptr}, QuitCase{"SIGHUP", SIGHUP, nullptr}),
                         [](const ::testing::TestParamInfo<QuitCase>& info) { return std::string(info.param.name); });

// Too small for the page: a message with the size needed, keys still turning pages;
// back at a size that fits, the page of the keys pressed meanwhile.
TEST_F(TerminalInTmux, TextBelowTheNeededSizeSaysSoAndComesBack) {
  ProgramInTmux run(kTextColumns, kTextRows, nullptr, "");
  const TextPage first = expected_page(0, kTextColumns, kTextRows);
  wait_for_text_page(run, first);
  run.terminal->resize(kTextColumns - 20, kTextRows - 4);
  const std::string needed = build_variant::kNativeSize ? "to 128 x 15 or more." : "to 64 x 8 or more.";
  std::string screen;
  EXPECT_TRUE(hanread_test::wait_until([&] {
    screen = run.terminal->screen();
    return screen.find("Terminal too small") != std::string::npos && screen.find(needed) != std::string::npos;
  })) << screen;
  run.terminal->send_keys({"Down"});
  const TextPage second = expected_page(first.next, kTextColumns, kTextRows);
  EXPECT_TRUE(hanread_test::wait_until([&] { return screen_rows(run.terminal->screen()).back().find(second.share) !=
                                                    std::string::npos; }))
      << run.terminal->screen();
  run.terminal->resize(kTextColumns, kTextRows);
  wait_for_text_page(run, second);
  run.terminal->send_keys({"Escape"});
  expect_given_back(run);
}

// tmux passes no kitty graphics on: the pages come as text, and the reason follows the run.
TEST_F(TerminalInTmux, ForcedKittyFallsBackToTextAndSaysSo) {
  ProgramInTmux run(kTextColumns, kTextRows, nullptr, "HANREAD_TERM_GRAPHICS=kitty");
  wait_for_text_page(run, expected_page(0, kTextColumns, kTextRows));
  run.terminal->send_keys({"Escape"});
  expect_given_back(run);
  EXPECT_THAT(run.terminal->screen(), HasSubstr("kitty graphics do not pass through tmux"));
}

}  // namespace
