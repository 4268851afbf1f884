#include "platform/sdl/sdl_view.h"

#include <algorithm>

namespace {

constexpr int kBytesPerRow = kFrameWidth / 8;
constexpr int kOddBankOffset = 8192;
constexpr uint32_t kOpaque = 0xFF000000u;

int frame_row_offset(int y) { return (y % 2) * kOddBankOffset + (y / 2) * kBytesPerRow; }

}  // namespace

int view_scale_to_fit(int width, int height) {
  return std::max(1, std::min(width / kViewWidth, height / kViewHeight));
}

ViewRect view_rect_in(int width, int height) {
  const int scale = view_scale_to_fit(width, height);
  const int view_width = kViewWidth * scale;
  const int view_height = kViewHeight * scale;
  return {(width - view_width) / 2, (height - view_height) / 2, view_width, view_height};
}

void frame_to_pixels(const uint8_t* frame, uint32_t ink, uint32_t paper, uint32_t* pixels) {
  const uint32_t lit = kOpaque | ink;
  const uint32_t unlit = kOpaque | paper;
  for (int y = 0; y < kFrameHeight; ++y) {
    const uint8_t* row = frame + frame_row_offset(y);
    uint32_t* out = pixels + y * kFrameWidth;
    for (int x = 0; x < kFrameWidth; ++x) {
      const bool set = (row[x / 8] & (0x80 >> (x % 8))) != 0;
      out[x] = set ? lit : unlit;
    }
  }
}
