// The programs without their fonts, or with damaged ones, run headless.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/build_variant.h"
#include "tests/common/program_run.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class ProgramFonts : public ::testing::Test {
 protected:
  void SetUp() override { hanread_test::write_file(dir.path + "/doc.txt", "AB \xB0\xA1\xCA\xA1\n"); }
  hanread_test::RunResult run() {
    return hanread_test::run_program(dir.program_path(), {.args = {"doc.txt"},
                                                          .env = {{"HANREAD_KEYS", "esc"}},
                                                          .working_dir = dir.path});
  }
  hanread_test::ProgramDir dir{build_variant::kProgramName};
};

TEST_F(ProgramFonts, MissingSingleByteFontEndsWithAMessageNamingIt) {
  std::remove((dir.path + "/eng6x12.fnt").c_str());
  const hanread_test::RunResult result = run();
  EXPECT_EQ(result.status, 1);
  EXPECT_THAT(result.err, HasSubstr("cannot open the font file " + dir.path + "/eng6x12.fnt"));
  EXPECT_THAT(result.out, Not(HasSubstr("Saving Bookmark File.")));
  EXPECT_FALSE(hanread_test::file_exists(dir.bookmark_path()));
}

TEST_F(ProgramFonts, MissingKoreanFontSaysErrorAndRunsOn) {
  std::remove((dir.path + "/kor10x12.fnt").c_str());
  const hanread_test::RunResult result = run();
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_THAT(result.out, HasSubstr("error"));
  EXPECT_THAT(result.out, HasSubstr("Saving Bookmark File."));
}

TEST_F(ProgramFonts, ShortAndLongFontFilesAreUsedAsFarAsTheyGo) {
  hanread_test::write_file(dir.path + "/eng6x12.fnt", std::string(100, '\xFF'));
  hanread_test::write_file(dir.path + "/kor10x12.fnt", std::string(60000, '\xFF'));
  const hanread_test::RunResult result = run();
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_THAT(result.out, Not(HasSubstr("error")));
}

}  // namespace
