#include "platform/sdl/sdl_view.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "platform/frame_buffer.h"
#include "screen/screen.h"

namespace {

constexpr uint32_t kInk = 0x1F2A1C;
constexpr uint32_t kPaper = 0xB8C4A0;
constexpr uint32_t kOpaque = 0xFF000000u;

struct FitCase {
  int width;
  int height;
  ViewRect view;
};

TEST(SdlView, ScalesByTheLargestWholeFactorOrShrinksToFitAndCentres) {
  const FitCase cases[] = {
      {640, 400, {0, 0, 640, 400}},          // exactly one unit a pixel
      {1280, 800, {0, 0, 1280, 800}},        // the first window on a 1280 x 1024 desktop
      {1280, 1024, {0, 112, 1280, 800}},     // the desktop itself: border above and below
      {1500, 900, {110, 50, 1280, 800}},     // border all round
      {1279, 1000, {319, 300, 640, 400}},    // one pixel short of 2x: back to 1x
      {3840, 2160, {320, 80, 3200, 2000}},   // high-DPI drawable: 5x
      {600, 300, {60, 0, 480, 300}},         // too low: shrunk to its height
      {320, 400, {0, 100, 320, 200}},        // too narrow: shrunk to its width
      {639, 1000, {0, 300, 639, 399}},       // one pixel short of 1x: shrunk, not cropped
      {1, 1, {0, 0, 1, 1}},                  // never empty
  };
  for (const FitCase& fit : cases) {
    const ViewRect view = view_rect_in(fit.width, fit.height);
    EXPECT_EQ(view.x, fit.view.x) << fit.width << "x" << fit.height;
    EXPECT_EQ(view.y, fit.view.y) << fit.width << "x" << fit.height;
    EXPECT_EQ(view.width, fit.view.width) << fit.width << "x" << fit.height;
    EXPECT_EQ(view.height, fit.view.height) << fit.width << "x" << fit.height;
    EXPECT_EQ(view_is_shrunk(view), fit.view.width < 640) << fit.width << "x" << fit.height;
  }
}

// However small the window, the whole view lies inside it, no more than a pixel off its
// shape and touching two opposite sides.
TEST(SdlView, AShrunkViewIsWholeAndKeepsItsShape) {
  for (int width = 1; width < 700; width += 7) {
    for (int height = 1; height < 450; height += 5) {
      const ViewRect view = view_rect_in(width, height);
      ASSERT_TRUE(view.x >= 0 && view.y >= 0 && view.x + view.width <= width && view.y + view.height <= height)
          << width << "x" << height;
      if (!view_is_shrunk(view)) continue;
      ASSERT_LE(std::abs(view.width * kViewHeight - view.height * kViewWidth), kViewWidth) << width << "x" << height;
      ASSERT_TRUE(view.width == width || view.height == height) << width << "x" << height;
    }
  }
}

// The screen subsystem's own addressing is the reference for where a pixel lives.
TEST(SdlView, FramePixelsFollowTheInterleavedLayout) {
  screen_init();
  std::mt19937 random(20261222);
  std::vector<uint8_t> frame(kFrameBufferSize);
  for (uint8_t& byte : frame) byte = static_cast<uint8_t>(random());
  std::vector<uint32_t> pixels(kFrameWidth * kFrameHeight);
  frame_to_pixels(frame.data(), kInk, kPaper, pixels.data());
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < kFrameWidth; ++x) {
      const uint8_t byte = frame[pixel_address(static_cast<int16_t>(x), static_cast<int16_t>(y))];
      const bool lit = (byte << (x % 8) & 0x80) != 0;
      ASSERT_EQ(pixels[y * kFrameWidth + x], kOpaque | (lit ? kInk : kPaper)) << x << "," << y;
    }
  }
}

// The 192 bytes after each bank hold no picture.
TEST(SdlView, BytesBehindTheBanksShowNothing) {
  std::vector<uint8_t> frame(kFrameBufferSize, 0);
  for (int bank : {0, 8192}) {
    for (int offset = 8000; offset < 8192; ++offset) frame[bank + offset] = 0xFF;
  }
  std::vector<uint32_t> pixels(kFrameWidth * kFrameHeight);
  frame_to_pixels(frame.data(), kInk, kPaper, pixels.data());
  for (uint32_t pixel : pixels) ASSERT_EQ(pixel, kOpaque | kPaper);
}

}  // namespace
