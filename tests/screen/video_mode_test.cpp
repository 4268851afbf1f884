/*
 * Checks what set_video_mode() asks of the display and what it does to the frame buffer. A backend
 * of stub functions is installed for each test; its enter and leave functions append to a shared
 * list, so a test can compare the exact order of switches. The buffer is filled with a stale byte
 * beforehand to show which bytes a switch touches.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/frame_buffer.h"
#include "screen/screen.h"
#include "screen_model.h"

namespace {

using namespace screen_model;

// A display that records the mode switches it is asked for.
std::vector<std::string> switches;

int start_recording() { return 0; }
int enter_recording() {
  switches.emplace_back("graphics");
  return 0;
}
void leave_recording() { switches.emplace_back("text"); }
void present_recording(const uint8_t*) {}
uint16_t wait_key_recording() { return 0x011B; }
void status_recording(const char*) {}

const DisplayBackend kRecordingBackend = {"recording",        start_recording,   enter_recording,
                                          leave_recording,    present_recording, wait_key_recording,
                                          status_recording};

constexpr uint8_t kStale = 0xC3;

class VideoModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    screen_init();
    display_use_backend(&kRecordingBackend);
    // Emptied after the backend is installed, so that the list holds only switches made by the
    // test itself.
    switches.clear();
    std::memset(frame_buffer, kStale, kFrameBufferSize);
  }
  void TearDown() override {
    // Goes back to text mode while the recording backend is still installed; after the next line
    // the switch would go to another display.
    set_video_mode(VIDEO_TEXT);
    display_use_backend(nullptr);
  }
};

// Video memory may survive the switch; graphics mode must still start dark, and the
// bytes after each bank's picture stay as they were.
TEST_F(VideoModeTest, GraphicsModeStartsWithEveryPixelOff) {
  set_video_mode(VIDEO_GRAPHICS);
  EXPECT_EQ(switches, std::vector<std::string>{"graphics"});
  for (int offset = 0; offset < kFrameBufferSize; ++offset) {
    const bool gap = offset % kBankBytes >= kBankPictureBytes;
    ASSERT_EQ(frame_buffer[offset], gap ? kStale : 0) << "offset " << offset;
  }
}

TEST_F(VideoModeTest, TextModeLeavesTheFrameBufferAlone) {
  set_video_mode(VIDEO_GRAPHICS);
  // Entering graphics mode has cleared the picture, so it is made stale again to show whether the
  // way back writes anything.
  std::memset(frame_buffer, kStale, kFrameBufferSize);
  set_video_mode(VIDEO_TEXT);
  EXPECT_EQ(switches, (std::vector<std::string>{"graphics", "text"}));
  for (int offset = 0; offset < kFrameBufferSize; ++offset) {
    ASSERT_EQ(frame_buffer[offset], kStale) << "offset " << offset;
  }
}

TEST_F(VideoModeTest, AnyOtherCodeSelectsTextMode) {
  for (const int16_t code : {0, 3, 6, 31, 33, -1}) {
    // Each code starts with an empty list; entries of the code before would break the exact
    // comparison.
    switches.clear();
    set_video_mode(VIDEO_GRAPHICS);
    set_video_mode(code);
    EXPECT_EQ(switches, (std::vector<std::string>{"graphics", "text"})) << "code " << code;
  }
}

}  // namespace
