// Names that carry terminal escape sequences: whatever the program says about them on
// standard error reaches the terminal cleaned, as the status line cleans them, so that
// a file name cannot retitle the terminal, move its cursor or ring its bell.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/build_variant.h"
#include "tests/common/program_run.h"

namespace {

using hanread_test::ProgramDir;
using hanread_test::RunResult;
using hanread_test::run_program;

constexpr const char* kHostile = "\x1b]2;PWNED\x07\x1b[2J\x9b" "31m";

// Below the document, a plain file: a directory there cannot be made, even by root.
constexpr const char* kBelowAFile = "@/doc.txt/";

struct NameCase {
  const char* label;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> env;  // "@" stands for the program's directory
};

const NameCase kNameCases[] = {
    {"MissingDocument", {std::string(kHostile) + "missing.txt"}, {}},
    {"SecondFileName", {"doc.txt", std::string(kHostile) + "second.txt"}, {}},
    {"UnwritableSnapshot", {"doc.txt"}, {{"HANREAD_SNAPSHOTS", std::string(kBelowAFile) + kHostile}}},
    {"RefusedSetting", {"doc.txt"}, {{"HANREAD_KEYMAP", kHostile}}},
    {"UnsavedPlaces", {"doc.txt"}, {{"XDG_STATE_HOME", std::string(kBelowAFile) + kHostile}}},
};

void PrintTo(const NameCase& name, std::ostream* out) { *out << name.label; }

class HostileName : public ::testing::TestWithParam<NameCase> {};

TEST_P(HostileName, ReachesStandardErrorCleaned) {
  ProgramDir dir(build_variant::kProgramName);
  hanread_test::write_file(dir.path + "/doc.txt", "AB\n");
  std::vector<std::pair<std::string, std::string>> env = GetParam().env;
  for (auto& variable : env) {
    if (variable.second.starts_with('@')) variable.second = dir.path + variable.second.substr(1);
  }
  env.emplace_back("HANREAD_KEYS", "esc");
  const RunResult run = run_program(dir.program_path(), {.args = GetParam().args, .env = env, .working_dir = dir.path});

  ASSERT_NE(run.err, "") << "the case says nothing on standard error";
  EXPECT_THAT(run.err, ::testing::HasSubstr("PWNED"));
  for (const char control : {'\x1b', '\x07', '\x9b'}) {
    EXPECT_EQ(run.err.find(control), std::string::npos) << "raw control byte " << static_cast<int>(control & 0xFF);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileName, ::testing::ValuesIn(kNameCases),
                         [](const ::testing::TestParamInfo<NameCase>& info) { return info.param.label; });

}  // namespace
