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
  uint32_t* out = pixels;
  for (int y = 0; y < kFrameHeight; ++y) {
    const uint8_t* row = frame + frame_row_offset(y);
    for (int column = 0; column < kBytesPerRow; ++column) {
      const unsigned byte = row[column];
      for (unsigned bit = 0x80; bit != 0; bit >>= 1) *out++ = (byte & bit) != 0 ? lit : unlit;
    }
  }
}
