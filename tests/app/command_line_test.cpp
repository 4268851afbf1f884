/*
 * Checks what the banner prints and how a command line is parsed, in whichever of the two builds
 * the tests are compiled for. Banner output is captured, cut into lines and compared with that
 * build's table. Parsing is driven by a second table, whose rows give the arguments and the
 * status, buffer and output expected from them. The help rows reuse the banner table, so a change
 * to a banner text also reaches the parse tests. The null-buffer case runs in a child process,
 * because the assertion ends the program.
 */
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

// The short form is the same table without its full_only rows, so the two forms cannot drift apart
// in the lines they share.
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
    // A break followed by another break does not end the line yet. For "a\n\nb\n" the first break
    // is passed over, the second completes "a\n\n", and "b\n" follows as its own line.
    const bool line_end = text[i] == '\n' && !line.empty() && line != "\n" &&
                          (i + 1 == text.size() || text[i + 1] != '\n');
    // A line that is only a break is taken at once. The banner's opening "\n" thus matches its own
    // row instead of being joined to the dashes after it.
    if (line_end || line == "\n") {
      lines.push_back(line);
      line.clear();
    }
  }
  // Text after the last break is kept, so output that lacks its final newline fails the comparison
  // instead of passing unnoticed.
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::string printed_banner(int16_t short_form) {
  testing::internal::CaptureStdout();
  show_banner(short_form);
  // Flushed while the capture is still on, so that text waiting in the stdio buffer is counted as
  // the banner's.
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

TEST(Banner, FullFormLineByLine) {
  EXPECT_EQ(banner_lines(printed_banner(0)), expected_banner(true));
}

TEST(Banner, ShortFormLineByLine) {
  EXPECT_EQ(banner_lines(printed_banner(1)), expected_banner(false));
  // A negative argument must select the short form too, not just 1.
  EXPECT_EQ(printed_banner(-1), printed_banner(1));
}

// The rows joined back into one string, for comparing with the whole standard output of a parse.
std::string full_banner() {
  std::string text;
  for (const std::string& line : expected_banner(true)) text += line;
  return text;
}

// What a parse prints on standard output.
enum class Printed { kNothing, kBanner, kHelp, kVersion, kSettings };

struct Parse {
  std::vector<std::string> args;  // after the program's path
  int16_t status;
  std::string name;  // the buffer afterwards
  Printed printed;
  // Read only in rows that expect kCommandUsage; the other rows require an empty stderr. A usage
  // row that left it out would still pass this part, since every string contains the empty one.
  const char* error = "";  // on stderr
};

// Slash help switches match in any letter case, and arguments after one are ignored, even a bad
// option. Dash options are case-sensitive, so -H is an error. Near misses such as /hx and a lone /
// are file names. After "--" the next argument is a name whatever it looks like, and once a name
// is taken, anything further is a second name, even --help. The row with bytes B0 A1 shows that
// upper-casing leaves a two-byte character alone.
const Parse kParses[] = {
    {{}, kCommandNoArgument, "", Printed::kBanner},
    {{"/h"}, kCommandHelp, "", Printed::kBanner},
    {{"/H"}, kCommandHelp, "", Printed::kBanner},
    {{"/?"}, kCommandHelp, "", Printed::kBanner},
    {{"/help"}, kCommandHelp, "", Printed::kBanner},
    {{"/HELP"}, kCommandHelp, "", Printed::kBanner},
    {{"/Help"}, kCommandHelp, "", Printed::kBanner},
    {{"/hElP", "doc.txt"}, kCommandHelp, "", Printed::kBanner},
    {{"/h", "--bogus", "a", "b"}, kCommandHelp, "", Printed::kBanner},
    {{"doc.txt"}, kCommandGoOn, "DOC.TXT", Printed::kNothing},
    {{"/home/reader/doc.txt"}, kCommandGoOn, "/HOME/READER/DOC.TXT", Printed::kNothing},
    {{"/hx"}, kCommandGoOn, "/HX", Printed::kNothing},
    {{"/"}, kCommandGoOn, "/", Printed::kNothing},
    {{"\xB0\xA1.txt"}, kCommandGoOn, "\xB0\xA1.TXT", Printed::kNothing},
    {{"-h"}, kCommandHelp, "", Printed::kHelp},
    {{"--help"}, kCommandHelp, "", Printed::kHelp},
    {{"--help", "doc.txt"}, kCommandHelp, "", Printed::kHelp},
    {{"--version"}, kCommandVersion, "", Printed::kVersion},
    {{"--print-settings"}, kCommandPrintSettings, "", Printed::kSettings},
    {{"--", "-h"}, kCommandGoOn, "-H", Printed::kNothing},
    {{"--", "--"}, kCommandGoOn, "--", Printed::kNothing},
    {{"--", "/h"}, kCommandGoOn, "/H", Printed::kNothing},
    {{"--", "a", "b"}, kCommandUsage, "", Printed::kNothing, "a second file name 'b'"},
    {{"-x"}, kCommandUsage, "", Printed::kNothing, "unrecognized option '-x'"},
    {{"--helpme"}, kCommandUsage, "", Printed::kNothing, "unrecognized option '--helpme'"},
    {{"-H"}, kCommandUsage, "", Printed::kNothing, "unrecognized option '-H'"},
    {{"a.txt", "b.txt"}, kCommandUsage, "", Printed::kNothing, "a second file name 'b.txt'"},
    {{"doc.txt", "/h", "other"}, kCommandUsage, "", Printed::kNothing, "a second file name '/h'"},
    {{"doc.txt", "--help"}, kCommandUsage, "", Printed::kNothing, "a second file name '--help'"},
};

void expect_printed(const std::string& out, Printed printed) {
  switch (printed) {
    case Printed::kNothing:
      EXPECT_EQ(out, "");
      break;
    case Printed::kBanner:
      EXPECT_EQ(out, full_banner());
      break;
    case Printed::kHelp:
      // Only the start and two settings lines are pinned, so other help text can change without
      // breaking this test.
      EXPECT_THAT(out, testing::StartsWith(full_banner() + "\nOptions, before the file name:\n"));
      // The settings too, each with its values.
      EXPECT_THAT(out, testing::HasSubstr("  encoding=auto|euc-kr|cp949|utf-8|utf-16le|utf-16be\n"));
      EXPECT_THAT(out, testing::HasSubstr("  keymap=classic|extended\n"));
      break;
    case Printed::kSettings:
      // Each " +" accepts one or more spaces, so the column widths are free. The leading break
      // ties the match to the start of a row, which therefore cannot be the first line printed.
      EXPECT_THAT(out, testing::ContainsRegex("\nencoding +auto +default\n"));
      break;
    case Printed::kVersion:
      EXPECT_EQ(out, std::string(build_variant::kProgramName) + (build_variant::kNativeSize ? " 1.1\n" : " 1.15\n"));
      break;
  }
}

TEST(ParseCommandLine, OptionsHelpSwitchesNamesAndTheirErrors) {
  for (const Parse& parse : kParses) {
    std::vector<std::string> storage = {"/lib/hanread/hanread"};
    // storage must be complete before argv takes pointers into it, since a later insertion could
    // move the strings.
    storage.insert(storage.end(), parse.args.begin(), parse.args.end());
    std::vector<char*> argv;
    for (std::string& s : storage) argv.push_back(s.data());
    // The closing null is left out of the count passed below, as in the argv that main receives.
    argv.push_back(nullptr);
    char buffer[kPathBufferSize];
    // Rows that expect an empty name pass only if the parser clears this old content.
    std::strcpy(buffer, "stale");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int16_t status = parse_command_line(static_cast<int16_t>(storage.size()), argv.data(), buffer);
    std::fflush(stdout);
    // Both captures end before the first check, so that a failure message is not swallowed by the
    // capture.
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    std::string label;
    for (const std::string& arg : parse.args) label += arg + " ";
    // Names the arguments in each failure message, since all rows share the same checks.
    SCOPED_TRACE(label);
    EXPECT_EQ(status, parse.status);
    EXPECT_EQ(std::string(buffer), parse.name);
    expect_printed(out, parse.printed);
    if (parse.status == kCommandUsage) {
      EXPECT_THAT(err, testing::HasSubstr(parse.error));
      EXPECT_THAT(err, testing::HasSubstr(std::string("Usage: ") + build_variant::kProgramName + " [OPTION]... [FILE]\n"));
    } else {
      EXPECT_EQ(err, "");
    }
  }
}

// ps and pgrep see the argument as typed; the buffer holds the upper-cased copy.
TEST(ParseCommandLine, LeavesTheArgumentAsTyped) {
  char program[] = "hanread";
  // Lower case on purpose: folding the argument in place would change it and fail the first string
  // check.
  char argument[] = "notes/doc.txt";
  char* argv[] = {program, argument, nullptr};
  char buffer[kPathBufferSize];
  EXPECT_EQ(parse_command_line(2, argv, buffer), kCommandGoOn);
  EXPECT_STREQ(argument, "notes/doc.txt");
  EXPECT_STREQ(buffer, "NOTES/DOC.TXT");
}

// The buffer holds kPathBufferSize - 1 characters; a longer name is refused whole.
TEST(ParseCommandLine, RefusesANameThatDoesNotFit) {
  // The longest name that fits with its terminator, the first that does not, and one far beyond.
  // With a PATH_MAX of 4096 these are 4095, 4096 and 4596 characters.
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
      // A refused name must leave an empty string, not a cut one that could name another file.
      EXPECT_STREQ(buffer, "");
      EXPECT_THAT(err, testing::HasSubstr("too long")) << length;
    }
  }
}

TEST(ParseCommandLine, NullBufferIsAnAssertion) {
  // assert_fail calls std::exit, which would end the whole test program if this ran in it.
  const hanread_test::RunResult run = hanread_test::run_in_child([] {
    char program[] = "hanread";
    char* argv[] = {program, nullptr};
    parse_command_line(1, argv, nullptr);
  });
  // The exit status keeps the low byte of -100, which is 256 - 100 = 156.
  EXPECT_EQ(run.status, 156);
  // The match is exact, so the null check has to come before the banner that a command line
  // without arguments prints. The module name and line number are the values handed to
  // assert_fail, and this text must change along with them.
  EXPECT_EQ(run.out, "Assert Fail - File name(HANREAD.CPP), Line Number(184)\n");
}

}  // namespace
