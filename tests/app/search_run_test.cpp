// The pager keys of the real programs, headless, in the page view: what each key
// script leaves as the last page, by the exit report. The document's lines are all
// of one length, so where a page begins is plain arithmetic.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/build_variant.h"
#include "tests/common/program_run.h"

namespace {

using hanread_test::ProgramDir;
using hanread_test::run_program;
using hanread_test::RunResult;
using hanread_test::write_file;

constexpr int32_t kLineLength = 25;  // 24 characters and LF
constexpr int32_t kLines = 24000;    // 600,000 bytes: a search reads several blocks
constexpr int32_t kNeedleLine = 23000;
constexpr int32_t kSize = kLineLength * kLines;
constexpr int32_t kLinesAPage = build_variant::kNativeSize ? 14 : 7;

std::string document() {
  std::string text;
  for (int32_t line = 0; line < kLines; ++line) {
    char bytes[kLineLength + 1];
    std::snprintf(bytes, sizeof bytes, "line %06d of the %s\n", line, line == kNeedleLine ? "xyzzy" : "plain");
    text += bytes;
  }
  return text;
}

int32_t last_position(const std::string& keys) {
  ProgramDir dir(build_variant::kProgramName);
  write_file(dir.path + "/lines.txt", document());
  const RunResult run = run_program(dir.program_path(), {.args = {"lines.txt"},
                                                         .env = {{"HANREAD_KEYMAP", "extended"}, {"HANREAD_KEYS", keys}},
                                                         .working_dir = dir.path});
  EXPECT_EQ(run.status, 0) << run.err;
  long position = -1;
  long size = -1;
  const std::size_t report = run.out.find("File Position: ");
  if (report == std::string::npos || std::sscanf(run.out.c_str() + report, "File Position: %ld/%ld", &position, &size) != 2) {
    ADD_FAILURE() << "no exit report in: " << run.out;
  }
  EXPECT_EQ(size, kSize);
  return static_cast<int32_t>(position);
}

struct KeysCase {
  const char* keys;
  int32_t position;
};

const KeysCase kKeysCases[] = {
    {"/ x y z z y enter", kNeedleLine * kLineLength},
    // Lower case finds upper case too; an upper-case letter only itself.
    {"/ X Y Z Z Y enter", 0},
    // Esc right after Enter stops the search (a key script is asked after every block);
    // the page stays, and the quit comes from the script's end.
    {"/ x y z z y enter esc", 0},
    {"/ x y z z y enter N", kNeedleLine * kLineLength},
    {"/ x y z z y enter g n", kNeedleLine * kLineLength},
    {"/ x y z z y enter g N", 0},
    // Esc closes the prompt and quits nothing; q is typed, not a quit.
    {"/ a b esc down", kLinesAPage * kLineLength},
    {"/ q esc down", kLinesAPage * kLineLength},
    {"/ 0 0 0 0 1 space backspace enter", 1 * kLineLength},
    {"n", 0},
    {"5 0 %", kSize / 2 / kLineLength * kLineLength},
    {"3 3 %", kSize * 33 / 100 / kLineLength * kLineLength},
    {"0 %", 0},
    {"end g", 0},
    {"G", (kLines - kLinesAPage) * kLineLength},
    {"1 0 0 %", (kLines - kLinesAPage) * kLineLength},
    {"2 5 0 %", (kLines - kLinesAPage) * kLineLength},
    {"j j k", kLineLength},
    {"0x0E05 0x0E05 0x1519", kLineLength},  // Ctrl-E, Ctrl-E, Ctrl-Y
    {"k", 0},
    {"G j", (kLines - kLinesAPage) * kLineLength},
    // Esc takes the facts away; then Down pages as ever.
    {"= esc down", kLinesAPage * kLineLength},
};

TEST(SearchRun, EachKeyScriptEndsOnItsPage) {
  for (const KeysCase& test : kKeysCases) EXPECT_EQ(last_position(test.keys), test.position) << test.keys;
}

}  // namespace
