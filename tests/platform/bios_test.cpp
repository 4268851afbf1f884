/*
 * Checks the BIOS layer against a fake display backend that logs its calls. Mode changes, key
 * reads and console output go through the real functions, and the fake's functions append to one
 * shared list. The tests then compare that list, or captured standard output, with the expected
 * order. Each test installs the fake first and passes nullptr at the end to drop it.
 */
#include "platform/bios.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/display.h"
#include "platform/frame_buffer.h"
#include "platform/key_script.h"

namespace {

using ::testing::ElementsAre;

// Nothing clears this list, and the first test compares it whole, so it must be empty when that
// test starts.
std::vector<std::string> calls;
const uint8_t* presented = nullptr;

int fake_start() { return 0; }
int fake_enter() {
  calls.push_back("enter");
  return 0;
}
void fake_leave() { calls.push_back("leave"); }
void fake_present(const uint8_t* frame) {
  // Keeps the address, not a copy, so the test can tell that frame_buffer itself was handed over.
  presented = frame;
  calls.push_back("present");
}
uint16_t fake_wait_key() {
  calls.push_back("wait");
  return 0x4800;
}
void fake_status(const char*) {}

const DisplayBackend kFake = {"fake", fake_start, fake_enter, fake_leave, fake_present, fake_wait_key, fake_status};

// One test, because a key script stays installed for the rest of the process.
TEST(Bios, PresentsBeforeEveryKeyAndPlaysTheScriptOverTheBackend) {
  display_use_backend(&kFake);
  bios_set_video_mode(kBiosModeGraphics640x200);
  bios_set_video_mode(kBiosModeGraphics640x200);  // already on
  EXPECT_EQ(bios_read_key(), 0x4800);
  EXPECT_EQ(presented, frame_buffer);
  key_script_install({0x3920});
  EXPECT_EQ(bios_read_key(), 0x3920);
  EXPECT_EQ(bios_read_key(), kBiosKeyEsc);
  bios_set_video_mode(kBiosModeText80x25);
  bios_set_video_mode(kBiosModeText80x25);  // already off
  EXPECT_THAT(calls, ElementsAre("enter", "present", "wait", "present", "present", "leave"));
  display_use_backend(nullptr);
}

TEST(Bios, ConsoleTextWaitsForTextMode) {
  display_use_backend(&kFake);
  testing::internal::CaptureStdout();
  console_write("one ");
  bios_set_video_mode(kBiosModeGraphics640x200);
  console_printf("%s %d ", "two", 2);
  console_flush();
  // The first capture ends before the mode changes, so text held back during graphics mode can
  // only show up in the second one.
  const std::string during = testing::internal::GetCapturedStdout();
  testing::internal::CaptureStdout();
  bios_set_video_mode(kBiosModeText80x25);
  console_write("three");
  console_flush();
  const std::string after = testing::internal::GetCapturedStdout();
  EXPECT_EQ(during, "one ");
  EXPECT_EQ(after, "two 2 three");
  display_use_backend(nullptr);
}

}  // namespace
