#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/hanread.h"
#include "support/build_variant.h"
#include "tests/common/program_run.h"

namespace {

// Every line of both banners, and whether only the full form prints it.
struct ExpectedLine {
  const char* text;
  bool full_only;
};

const ExpectedLine kDoubleSizeBanner[] = {
    {"\n", false},
    {"---------------------------------------\n", false},
    {"       Hangul Pagelens\n", false},
    {"         for HP95LX  Ver 1.15\n", false},
    {"---------------------------------------\n", false},
    {"Usage : Hanread [File-Name]\n\n", true},
    {"Key : UP   - Page up\n", true},
    {"      DOWN, SPACE, Enter - Page down\n", true},
    {"      HOME -  First Page\n", true},
    {"      ESC -  Quit\n\n", true},
    {"Created by the Hanread project (2001-10-04)\n", false},
    {"    (hanread@users.noreply.invalid)\n", false},
};

const ExpectedLine kNativeSizeBanner[] = {
    {"\n", false},
    {"---------------------------------------\n", false},
    {"       Hangul Pagelens\n", false},
    {"         for HP95LX  Ver 1.1\n", false},
    {"---------------------------------------\n", false},
    {"Usage : Hanread [File Name]\n\n", true},
    {"Key : \n", true},
    {"    UP Arrow - Page up\n", true},
    {"    DOWN Arrow, SPACE, \n", true},
    {"       Enter - Page down\n", true},
    {"    ESC -  Quit\n\n", true},
    {"Created by the Hanread project (2001-06-24)\n", false},
    {"    (hanread@users.noreply.invalid)\n", false},
};

std::vector<std::string> expected_banner(bool full) {
  std::vector<std::string> lines;
  if (build_variant::kNativeSize) {
    for (const ExpectedLine& line : kNativeSizeBanner) {
      if (full || !line.full_only) lines.emplace_back(line.text);
    }
  } else {
    for (const ExpectedLine& line : kDoubleSizeBanner) {
      if (full || !line.full_only) lines.emplace_back(line.text);
    }
  }
  return lines;
}

// Output cut after each "\n" that is not followed by another "\n", so that a banner
// line that ends in a blank line stays one line, as in the tables above.
std::vector<std::string> banner_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    line += text[i];
    const bool line_end = text[i] == '\n' && !line.empty() && line != "\n" &&
                          (i + 1 == text.size() || text[i + 1] != '\n');
    if (line_end || line == "\n") {
      lines.push_back(line);
      line.clear();
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::string printed_banner(int16_t short_form) {
  testing::internal::CaptureStdout();
  show_banner(short_form);
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

TEST(Banner, FullFormLineByLine) {
  EXPECT_EQ(banner_lines(printed_banner(0)), expected_banner(true));
}

TEST(Banner, ShortFormLineByLine) {
  EXPECT_EQ(banner_lines(printed_banner(1)), expected_banner(false));
  EXPECT_EQ(printed_banner(-1), printed_banner(1));
}

std::string full_banner() {
  std::string text;
  for (const std::string& line : expected_banner(true)) text += line;
  return text;
}

struct Parse {
  std::vector<std::string> args;  // after the program's path
  int16_t status;
  std::string name;  // the buffer afterwards
  bool banner;
};

const Parse kParses[] = {
    {{}, kCommandNoArgument, "", true},
    {{"/h"}, kCommandHelp, "", true},
    {{"/H"}, kCommandHelp, "", true},
    {{"/?"}, kCommandHelp, "", true},
    {{"/help"}, kCommandHelp, "", true},
    {{"/HELP"}, kCommandHelp, "", true},
    {{"/Help"}, kCommandHelp, "", true},
    {{"/hElP", "doc.txt"}, kCommandHelp, "", true},
    {{"doc.txt"}, kCommandGoOn, "DOC.TXT", false},
    {{"doc.txt", "/h", "other"}, kCommandGoOn, "DOC.TXT", false},
    {{"/home/reader/doc.txt"}, kCommandGoOn, "/HOME/READER/DOC.TXT", false},
    {{"/hx"}, kCommandGoOn, "/HX", false},
    {{"/"}, kCommandGoOn, "/", false},
    {{"\xB0\xA1.txt"}, kCommandGoOn, "\xB0\xA1.TXT", false},
    {{"-h"}, kCommandGoOn, "-H", false},
};

TEST(ParseCommandLine, HelpSwitchesNamesAndFurtherArguments) {
  for (const Parse& parse : kParses) {
    std::vector<std::string> storage = {"/lib/hanread/hanread"};
    storage.insert(storage.end(), parse.args.begin(), parse.args.end());
    std::vector<char*> argv;
    for (std::string& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    char buffer[kPathBufferSize];
    std::strcpy(buffer, "stale");
    testing::internal::CaptureStdout();
    const int16_t status = parse_command_line(static_cast<int16_t>(storage.size()), argv.data(), buffer);
    std::fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string label = parse.args.empty() ? "(none)" : parse.args[0];
    EXPECT_EQ(status, parse.status) << label;
    EXPECT_EQ(std::string(buffer), parse.name) << label;
    EXPECT_EQ(out, parse.banner ? full_banner() : "") << label;
  }
}

TEST(ParseCommandLine, UpperCasesTheArgumentInPlace) {
  char program[] = "hanread";
  char argument[] = "notes/doc.txt";
  char* argv[] = {program, argument, nullptr};
  char buffer[kPathBufferSize];
  EXPECT_EQ(parse_command_line(2, argv, buffer), kCommandGoOn);
  EXPECT_STREQ(argument, "NOTES/DOC.TXT");
}

// The buffer holds kPathBufferSize - 1 characters; a longer name is refused whole.
TEST(ParseCommandLine, RefusesANameThatDoesNotFit) {
  for (const std::size_t length : {kPathBufferSize - 1, kPathBufferSize, kPathBufferSize + 500}) {
    std::string name(length, 'a');
    char program[] = "hanread";
    char* argv[] = {program, name.data(), nullptr};
    char buffer[kPathBufferSize];
    testing::internal::CaptureStderr();
    const int16_t status = parse_command_line(2, argv, buffer);
    const std::string err = testing::internal::GetCapturedStderr();
    if (length < kPathBufferSize) {
      EXPECT_EQ(status, kCommandGoOn);
      EXPECT_EQ(std::string(buffer), std::string(length, 'A'));
      EXPECT_EQ(err, "");
    } else {
      EXPECT_EQ(status, kCommandNameTooLong) << length;
      EXPECT_STREQ(buffer, "");
      EXPECT_THAT(err, testing::HasSubstr("too long")) << length;
    }
  }
}

TEST(ParseCommandLine, NullBufferIsAnAssertion) {
  const hanread_test::RunResult run = hanread_test::run_in_child([] {
    char program[] = "hanread";
    char* argv[] = {program, nullptr};
    parse_command_line(1, argv, nullptr);
  });
  EXPECT_EQ(run.status, 156);
  EXPECT_EQ(run.out, "Assert Fail - File name(HANREAD.CPP), Line Number(184)\n");
}

}  // namespace
