#include "platform/frame_buffer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

uint8_t frame_buffer[kFrameBufferSize];

namespace {

// Drawing code computes offsets; one that leaves video memory is a fault in that code,
// caught here rather than left to corrupt whatever lies beside the array.
void check_range(int32_t offset, int32_t count) {
  if (offset < 0 || count < 0 || offset > kFrameBufferSize - count) {
    std::fprintf(stderr, "hanread: frame-buffer access out of range (offset %ld, %ld bytes)\n",
                 static_cast<long>(offset), static_cast<long>(count));
    std::abort();
  }
}

}  // namespace

uint8_t frame_buffer_read(int32_t offset) {
  check_range(offset, 1);
  return frame_buffer[offset];
}

void frame_buffer_write(int32_t offset, uint8_t value) {
  check_range(offset, 1);
  frame_buffer[offset] = value;
}

void frame_buffer_fill(int32_t offset, int32_t count, uint8_t value) {
  check_range(offset, count);
  std::memset(frame_buffer + offset, value, static_cast<std::size_t>(count));
}

void frame_buffer_unpack(const uint8_t* frame, uint8_t lit, uint8_t dark, uint8_t* pixels) {
  for (int y = 0; y < kFramePixelHeight; ++y) {
    const uint8_t* row = frame + frame_buffer_row_offset(y);
    for (int x = 0; x < kFramePixelWidth; ++x) *pixels++ = frame_row_pixel_lit(row, x) ? lit : dark;
  }
}
