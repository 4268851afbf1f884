// The assertion report ends the process, so every case runs in a child whose standard
// output is captured through a pipe.
#include "support/assert_report.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "platform/bios.h"
#include "platform/platform.h"
#include "support/strtool.h"

namespace {

struct ChildRun {
  int status;
  std::string out;
};

ChildRun run_in_child(const std::function<void()>& body) {
  int fds[2];
  if (pipe(fds) != 0) return {-1, ""};
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], STDOUT_FILENO);
    body();
    std::exit(0);  // not reached when the body asserts
  }
  close(fds[1]);
  std::string out;
  char chunk[256];
  ssize_t n;
  while ((n = read(fds[0], chunk, sizeof chunk)) > 0) out.append(chunk, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

constexpr int kAssertStatusSeenByParent = 156;

TEST(AssertReport, NamesModuleAndLine) {
  const ChildRun run = run_in_child([] { assert_fail("HANREAD.CPP", 184); });
  EXPECT_EQ(run.status, kAssertStatusSeenByParent);
  EXPECT_EQ(run.out, "Assert Fail - File name(HANREAD.CPP), Line Number(184)\n");
}

TEST(AssertReport, UnknownPositionHasNoLineEnd) {
  const ChildRun run = run_in_child([] { assert_fail(nullptr, 7); });
  EXPECT_EQ(run.status, kAssertStatusSeenByParent);
  EXPECT_EQ(run.out, "Assert Fail - Unknown position");
}

TEST(AssertReport, StringToolsCheckForNull) {
  const ChildRun upper = run_in_child([] { str_upper(nullptr); });
  EXPECT_EQ(upper.status, kAssertStatusSeenByParent);
  EXPECT_EQ(upper.out, "Assert Fail - File name(STRTOOL.CPP), Line Number(22)\n");
  const ChildRun lower = run_in_child([] { str_lower(nullptr); });
  EXPECT_EQ(lower.status, kAssertStatusSeenByParent);
  EXPECT_EQ(lower.out, "Assert Fail - File name(STRTOOL.CPP), Line Number(36)\n");
}

// In graphics mode the console holds text back; the report must still come out once
// the exit handlers have given the display back, after what was printed before it.
TEST(AssertReport, ComesOutAfterGraphicsModeToo) {
  const ChildRun run = run_in_child([] {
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
