// The text view of the real programs, headless: pages laid out for HANREAD_TEXT_SIZE,
// written as text snapshots, the extended keys by default, and positions that stay the
// document's byte offsets.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "support/build_variant.h"
#include "tests/common/program_run.h"

namespace {

using hanread_test::ProgramDir;
using hanread_test::read_file;
using hanread_test::run_program;
using hanread_test::RunResult;
using hanread_test::TempDir;
using hanread_test::write_file;
using ::testing::HasSubstr;

constexpr int kWords = 45;
constexpr int kWordsALine = 5;  // "w01 w02 w03 w04 w05" fills 19 of 20 cells

// Words of three letters, one space apart: the word k (from 1) begins at (k - 1) * 4.
std::string words(int first, int last, const char* separator) {
  std::string text;
  for (int k = first; k <= last; ++k) {
    if (k != first) text += separator;
    text += (k < 10 ? "w0" : "w") + std::to_string(k);
  }
  return text;
}

std::string lines_of_words(int first_line, int lines) {
  std::string text;
  for (int line = first_line; line < first_line + lines; ++line) {
    text += words(line * kWordsALine + 1, line * kWordsALine + kWordsALine, " ") + "\n";
  }
  return text;
}

struct TextRun {
  RunResult result;
  TempDir snapshots;
};

void run_text_view(const std::string& keys, TextRun* run) {
  ProgramDir dir(build_variant::kProgramName);
  write_file(dir.path + "/words.txt", words(1, kWords, " ") + "\n");
  run->result = run_program(dir.program_path(), {.args = {"words.txt"},
                                                 .env = {{"HANREAD_VIEW", "text"},
                                                         {"HANREAD_TEXT_SIZE", "20x5"},
                                                         {"HANREAD_SNAPSHOTS", run->snapshots.path},
                                                         {"HANREAD_KEYS", keys}},
                                                 .working_dir = dir.path});
}

TEST(TextViewRun, WritesEachPageAsTextAndReportsByteOffsets) {
  TextRun run;
  // PgDn and q are keys of the extended keymap, the text view's default.
  run_text_view("pgdn end up q", &run);
  EXPECT_EQ(run.result.status, 0) << run.result.err;
  EXPECT_EQ(read_file(run.snapshots.path + "/0001.txt"), lines_of_words(0, 4));
  EXPECT_EQ(read_file(run.snapshots.path + "/0002.txt"), lines_of_words(4, 4));
  // End: the document's last four lines, from word 26.
  EXPECT_EQ(read_file(run.snapshots.path + "/0003.txt"), lines_of_words(5, 4));
  // Up from there: the lines before word 26, and the first page's words from word 6.
  EXPECT_EQ(read_file(run.snapshots.path + "/0004.txt"), lines_of_words(1, 4));
  EXPECT_FALSE(hanread_test::file_exists(run.snapshots.path + "/0001.cga"));
  EXPECT_THAT(run.result.out, HasSubstr("File Position: 20/180 (11%)"));
}

TEST(TextViewRun, RefusesSettingsItCannotUnderstand) {
  ProgramDir dir(build_variant::kProgramName);
  write_file(dir.path + "/words.txt", "w01\n");
  const std::pair<const char*, const char*> bad[] = {
      {"HANREAD_VIEW", "pages"}, {"HANREAD_TEXT_SIZE", "80"},   {"HANREAD_TEXT_SIZE", "7x24"},
      {"HANREAD_TEXT_SIZE", "80x1"}, {"HANREAD_TEXT_SIZE", "80x24x"}, {"HANREAD_TEXT_SIZE", " 80x24"},
  };
  for (const auto& [variable, value] : bad) {
    const RunResult r = run_program(dir.program_path(), {.args = {"words.txt"},
                                                         .env = {{variable, value}},
                                                         .working_dir = dir.path});
    EXPECT_EQ(r.status, 2) << variable << "=" << value;
    EXPECT_THAT(r.err, HasSubstr(variable)) << value;
  }
}

}  // namespace
