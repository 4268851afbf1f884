// The assertion report. It goes through the console module, which holds text back
// while a display back-end owns the terminal, so the report is not lost under a
// graphics screen; the exit handlers then restore the display and release it.
#include "support/assert_report.h"

#include <cstdlib>

#include "platform/console.h"

namespace {

// DOS hands the parent only the low byte of this: 156.
constexpr int kAssertExitStatus = -100;

}  // namespace

void assert_fail(const char* module_name, int32_t line) {
  if (module_name != nullptr) {
    console_printf("Assert Fail - File name(%s), Line Number(%ld)\n", module_name, static_cast<long>(line));
  } else {
    console_write("Assert Fail - Unknown position");
  }
  std::exit(kAssertExitStatus);
}
