// The assertion report ends the process, so every case runs in a child whose standard
// output is captured.
#include "support/assert_report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "platform/bios.h"
#include "platform/platform.h"
#include "support/strtool.h"
#include "tests/common/program_run.h"

namespace {

using hanread_test::run_in_child;
using hanread_test::RunResult;

constexpr int kAssertStatusSeenByParent = 156;

TEST(AssertReport, NamesModuleAndLine) {
  const RunResult run = run_in_child([] { assert_fail("HANREAD.CPP", 184); });
  EXPECT_EQ(run.status, kAssertStatusSeenByParent);
  EXPECT_EQ(run.out, "Assert Fail - File name(HANREAD.CPP), Line Number(184)\n");
}

TEST(AssertReport, UnknownPositionHasNoLineEnd) {
  const RunResult run = run_in_child([] { assert_fail(nullptr, 7); });
  EXPECT_EQ(run.status, kAssertStatusSeenByParent);
  EXPECT_EQ(run.out, "Assert Fail - Unknown position");
}

TEST(AssertReport, StringToolsCheckForNull) {
  const RunResult upper = run_in_child([] { str_upper(nullptr); });
  EXPECT_EQ(upper.status, kAssertStatusSeenByParent);
  EXPECT_EQ(upper.out, "Assert Fail - File name(STRTOOL.CPP), Line Number(22)\n");
  const RunResult lower = run_in_child([] { str_lower(nullptr); });
  EXPECT_EQ(lower.status, kAssertStatusSeenByParent);
  EXPECT_EQ(lower.out, "Assert Fail - File name(STRTOOL.CPP), Line Number(36)\n");
}

// In graphics mode the console holds text back; the report must still come out once
// the exit handlers have given the display back, after what was printed before it.
TEST(AssertReport, ComesOutAfterGraphicsModeToo) {
  const RunResult run = run_in_child([] {
    setenv("HANREAD_VIDEO", "none", 1);
    unsetenv("HANREAD_KEYS");
    char program[] = "hanread";
    char* argv[] = {program, nullptr};
    platform_start(1, argv);
    std::printf("before ");
    bios_set_video_mode(kBiosModeGraphics640x200);
    assert_fail("FONT.CPP", 3);
  });
  EXPECT_EQ(run.status, kAssertStatusSeenByParent);
  EXPECT_EQ(run.out, "before Assert Fail - File name(FONT.CPP), Line Number(3)\n");
}

}  // namespace
