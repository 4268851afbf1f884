/*
 * Works out where the frame lies in a window and turns its bits into pixels, keeping no state
 * between calls. A FrameRows band links the steps: the comparison of two frames yields it, and the
 * same band then selects the rows to convert and their rectangle within the view.
 */
#include "platform/sdl/sdl_view.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/frame_buffer.h"

namespace {

constexpr uint32_t kOpaque = 0xFF000000u;

}  // namespace

int view_scale_to_fit(int width, int height) {
  return std::max(1, std::min(width / kViewWidth, height / kViewHeight));
}

ViewRect view_rect_in(int width, int height) {
  int view_width = 0;
  int view_height = 0;
  if (width >= kViewWidth && height >= kViewHeight) {
    const int scale = view_scale_to_fit(width, height);
    view_width = kViewWidth * scale;
    view_height = kViewHeight * scale;
  } else if (width * kViewHeight <= height * kViewWidth) {
    // Compares width/640 with height/400 by cross-multiplying, so no fraction is lost. For 320 x
    // 300, 128000 <= 192000: width is the limit, giving a 320 x 200 view at y = 50.
    view_width = width;
    view_height = width * kViewHeight / kViewWidth;
  } else {
    view_height = height;
    view_width = height * kViewWidth / kViewHeight;
  }
  // The divisions above can reach 0: a drawable 1 pixel wide gives height 1 * 400 / 640 = 0.
  view_width = std::max(1, view_width);
  view_height = std::max(1, view_height);
  return {(width - view_width) / 2, (height - view_height) / 2, view_width, view_height};
}

bool view_is_shrunk(const ViewRect& view) { return view.width < kViewWidth; }

FrameRows frame_rows_changed(const uint8_t* before, const uint8_t* after) {
  const auto same = [before, after](int y) {
    const int offset = frame_buffer_row_offset(y);
    return std::memcmp(before + offset, after + offset, kFrameBytesPerRow) == 0;
  };
  int first = 0;
  while (first < kFrameHeight && same(first)) ++first;
  if (first == kFrameHeight) return {0, 0};
  // Needs no lower bound, since row first is known to differ and stops it.
  int last = kFrameHeight - 1;
  while (same(last)) --last;
  return {first, last - first + 1};
}

ViewRect view_rows_rect(const ViewRect& view, FrameRows rows) {
  // Exact just for whole scales: height 800 gives 4, but a height below 200 gives 0 and an empty
  // band.
  const int pitch = view.height / kFrameHeight;
  return {view.x, view.y + rows.first * pitch, view.width, rows.count * pitch};
}

void frame_to_pixels(const uint8_t* frame, uint32_t ink, uint32_t paper, uint32_t* pixels) {
  frame_rows_to_pixels(frame, kAllFrameRows, ink, paper, pixels);
}

void frame_rows_to_pixels(const uint8_t* frame, FrameRows rows, uint32_t ink, uint32_t paper, uint32_t* pixels) {
  const uint32_t lit = kOpaque | ink;
  const uint32_t unlit = kOpaque | paper;
  // pixels is the whole frame's array even for a band; row 10 starts at index 6400.
  uint32_t* out = pixels + static_cast<std::ptrdiff_t>(rows.first) * kFrameWidth;
  for (int y = rows.first; y < rows.first + rows.count; ++y) {
    const uint8_t* row = frame + frame_buffer_row_offset(y);
    for (int column = 0; column < kFrameBytesPerRow; ++column) {
      const unsigned byte = row[column];
      // The high bit is the leftmost pixel.
      for (unsigned bit = 0x80; bit != 0; bit >>= 1) *out++ = (byte & bit) != 0 ? lit : unlit;
    }
  }
}
