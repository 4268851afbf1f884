// The search prompt in a real terminal (tmux), in the page view's text mode and in the
// text view: what is typed shows on the status row, Enter shows the match's line at the
// top, "Not found" when there is no more, and Esc gives the status line back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "support/build_variant.h"
#include "tests/common/program_run.h"
#include "tests/terminal/tmux_terminal.h"

namespace {

using hanread_test::TmuxTerminal;
using ::testing::HasSubstr;

constexpr const char* kScript = R"(cd "$1"
env -i TERM="$TERM" LANG=C.UTF-8 HANREAD_VIDEO=terminal HANREAD_KEYMAP=extended HANREAD_VIEW="$3" "./$2" doc.txt
echo "EXIT=$?"
exec sleep 600
)";

// EUC-KR: forty lines of filler, then the line with the match.
std::string document() {
  std::string text;
  for (int line = 0; line < 40; ++line) text += "filler line " + std::to_string(line) + "\n";
  return text + "\xB4\xEB\xC7\xD1\xB9\xCE\xB1\xB9 \xB8\xB8\xBC\xBC\n" + "the end\n";  // 대한민국 만세
}

std::string last_row(const std::string& screen) {
  const std::size_t end = screen.find_last_not_of('\n');
  const std::size_t start = screen.rfind('\n', end);
  return screen.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}

// The top row without the margin that centres the page view's text.
std::string first_row(const std::string& screen) {
  const std::string row = screen.substr(0, screen.find('\n'));
  return row.substr(std::min(row.size(), row.find_first_not_of(' ')));
}

class SearchInTmux : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!hanread_test::tmux_available()) GTEST_SKIP() << "tmux is not installed";
  }

  // The screen once check holds for it.
  std::string wait_for(const TmuxTerminal& terminal, const std::function<bool(const std::string&)>& check) {
    std::string screen;
    EXPECT_TRUE(hanread_test::wait_until([&] {
      screen = terminal.screen();
      return check(screen);
    })) << screen;
    return screen;
  }
};

TEST_P(SearchInTmux, ThePromptIsOnTheStatusRowAndEnterShowsTheMatch) {
  hanread_test::ProgramDir dir(build_variant::kProgramName);
  hanread_test::write_file(dir.path + "/doc.txt", document());
  hanread_test::write_file(dir.path + "/run.sh", kScript);
  TmuxTerminal terminal(80, 24,
                        "sh " + dir.path + "/run.sh " + dir.path + " " + build_variant::kProgramName + " " + GetParam());
  wait_for(terminal, [](const std::string& s) { return s.find("filler line 0") != std::string::npos; });
  terminal.send_keys({"/", "대", "한"});
  wait_for(terminal, [](const std::string& s) { return last_row(s) == "/대한"; });
  terminal.send_keys({"Enter"});
  const std::string found = wait_for(terminal, [](const std::string& s) { return first_row(s).rfind("대한민국", 0) == 0; });
  EXPECT_THAT(last_row(found), HasSubstr("DOC.TXT"));
  terminal.send_keys({"n"});
  wait_for(terminal, [](const std::string& s) { return last_row(s) == "Not found"; });
  terminal.send_keys({"Escape"});
  wait_for(terminal, [](const std::string& s) { return last_row(s).find("DOC.TXT") != std::string::npos; });
  terminal.send_keys({"q"});
  wait_for(terminal, [](const std::string& s) { return s.find("EXIT=0") != std::string::npos; });
}

INSTANTIATE_TEST_SUITE_P(Views, SearchInTmux, ::testing::Values("page", "text"));

}  // namespace
