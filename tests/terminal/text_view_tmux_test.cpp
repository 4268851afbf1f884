// The text view in a real terminal (tmux): each row shows the line the layout gives, the
// status line under them, keys turning pages, a resize laying the page out again from
// its first character.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/settings.h"
#include "platform/snapshot.h"
#include "support/build_variant.h"
#include "tests/common/program_run.h"
#include "tests/terminal/tmux_terminal.h"
#include "tests/text/text_test_support.h"
#include "text/text_view.h"

namespace {

using hanread_test::TmuxTerminal;
using ::testing::HasSubstr;

constexpr const char* kScript = R"(cd "$1"
env -i TERM="$TERM" LANG=C.UTF-8 HANREAD_VIDEO=terminal HANREAD_VIEW=text "./$2" sample.txt
echo "EXIT=$?"
exec sleep 600
)";

// The sample three times: pages enough at 132 x 43 too.
std::string sample() {
  const std::string once = hanread_test::read_file(hanread_test::source_dir() + "/samples/sample.txt");
  return once + once + once;
}

// The page of the sample that begins at start, laid out for columns x rows, as the
// rows above the status line should show it; *next is where the next page begins.
std::string expected_rows(std::size_t start, int columns, int rows, std::size_t* next = nullptr) {
  static TextGrid grid;
  const HeapText text = heap_text(sample());
  const TextViewText whole{text.begin(), text.end(), nullptr, nullptr, nullptr};
  const uint8_t* after = text_view_page(whole, text.begin() + start,
                                        TextGridSize{static_cast<int16_t>(columns), static_cast<int16_t>(rows)}, &grid);
  if (next != nullptr) *next = static_cast<std::size_t>(after - text.begin());
  return snapshot_grid_text(grid);
}

// What tmux shows above the last row, and the last row.
std::string page_rows(const std::string& screen) {
  const std::size_t last_row = screen.rfind('\n', screen.size() >= 2 ? screen.size() - 2 : 0);
  return screen.substr(0, last_row + 1);
}

std::string status_row(const std::string& screen) {
  const std::size_t last_row = screen.rfind('\n', screen.size() >= 2 ? screen.size() - 2 : 0);
  return screen.substr(last_row + 1);
}

struct TextViewInTmux {
  TextViewInTmux(int columns, int rows) : dir(build_variant::kProgramName) {
    hanread_test::write_file(dir.path + "/sample.txt", sample());
    hanread_test::write_file(dir.path + "/run.sh", kScript);
    terminal = std::make_unique<TmuxTerminal>(columns, rows,
                                              "sh " + dir.path + "/run.sh " + dir.path + " " + build_variant::kProgramName);
  }

  // The screen once its rows are those expected and it has settled.
  std::string wait_for(const std::string& rows) const {
    std::string screen;
    const bool shown = hanread_test::wait_until([&] {
      const std::string previous = std::exchange(screen, terminal->screen());
      return screen == previous && page_rows(screen) == rows;
    });
    EXPECT_TRUE(shown) << "expected:\n" << rows << "shown:\n" << screen;
    return screen;
  }

  hanread_test::ProgramDir dir;
  std::unique_ptr<TmuxTerminal> terminal;
};

class TextViewTerminal : public ::testing::TestWithParam<std::pair<int, int>> {
 protected:
  void SetUp() override {
    if (!hanread_test::tmux_available()) GTEST_SKIP() << "tmux is not installed";
    use_screen();
    saved = settings;
    settings.symbols = SymbolGlyphs::kDrawn;
  }
  void TearDown() override { settings = saved; }
  Settings saved{};
};

TEST_P(TextViewTerminal, RowsShowTheLayoutAndKeysTurnPages) {
  const auto [columns, rows] = GetParam();
  TextViewInTmux run(columns, rows);
  std::size_t second = 0;
  const std::string first_page = expected_rows(0, columns, rows, &second);
  const std::string screen = run.wait_for(first_page);
  EXPECT_THAT(status_row(screen), HasSubstr("SAMPLE.TXT"));
  EXPECT_THAT(status_row(screen), HasSubstr(std::to_string(second * 100 / sample().size()) + "%"))
      << "the share at the page's end";
  run.terminal->send_keys({"Down"});
  std::size_t third = 0;
  const std::string last = run.wait_for(expected_rows(second, columns, rows, &third));
  if (third == sample().size()) {
    EXPECT_THAT(status_row(last), HasSubstr("100%"));
  }
  run.terminal->send_keys({"Up"});
  run.wait_for(first_page);
  run.terminal->send_keys({"q"});
  EXPECT_TRUE(hanread_test::wait_until([&] { return run.terminal->screen().find("EXIT=0") != std::string::npos; }))
      << run.terminal->screen();
}

TEST_P(TextViewTerminal, AResizeLaysThePageOutAgainFromItsFirstCharacter) {
  const auto [columns, rows] = GetParam();
  TextViewInTmux run(columns, rows);
  std::size_t second = 0;
  run.wait_for(expected_rows(0, columns, rows, &second));
  run.terminal->send_keys({"Down"});
  run.wait_for(expected_rows(second, columns, rows));
  run.terminal->resize(columns / 2, rows - 2);
  run.wait_for(expected_rows(second, columns / 2, rows - 2));
  run.terminal->send_keys({"Escape"});
}

INSTANTIATE_TEST_SUITE_P(Sizes, TextViewTerminal, ::testing::Values(std::pair{80, 24}, std::pair{132, 43}));

}  // namespace
