/*
 * Sets up the screen geometry that the frame-buffer code shares, then clears, fills and inverts
 * pixels through it. screen_init has to run first: until then screen_geometry is all zero, so
 * fills cover no bytes and rows share one address. Row offsets come from pixel_address, which
 * hides the two interleaved banks from all but clear_screen.
 */
#include "screen/screen.h"

#include "platform/frame_buffer.h"

ScreenGeometry screen_geometry;

namespace {

constexpr int16_t kScreenWidth = 640;
constexpr int16_t kScreenHeight = 200;
constexpr int16_t kTextCellWidth = 6;
constexpr int16_t kTextCellHeight = 12;

uint8_t low_byte(int16_t fill) { return static_cast<uint8_t>(fill & 0xFF); }

// Half the rows lie in each bank: 100 * 80 = 8000 bytes, short of the 8192 between bank starts.
int32_t bank_size() {
  return static_cast<int32_t>(screen_geometry.height / 2) * screen_geometry.bytes_per_row;
}

}  // namespace

void screen_init() {
  screen_geometry.base = SegmentedAddress{0, kFrameBufferSegment};
  screen_geometry.width = kScreenWidth;
  screen_geometry.height = kScreenHeight;
  // Derived from the stored size; the divisions drop the remainder (106, 16).
  screen_geometry.bytes_per_row = static_cast<int16_t>(screen_geometry.width / kPixelsPerFrameByte);
  screen_geometry.text_columns = static_cast<int16_t>(screen_geometry.width / kTextCellWidth);
  screen_geometry.text_rows = static_cast<int16_t>(screen_geometry.height / kTextCellHeight);
}

int16_t clear_screen(int16_t fill) {
  // Each bank as one block; the unused bytes after each bank are left alone.
  frame_buffer_fill(pixel_address(0, 0), bank_size(), low_byte(fill));
  frame_buffer_fill(pixel_address(0, 1), bank_size(), low_byte(fill));
  return 0;
}

// Both ends are included; first > last fills nothing. Rows are not clipped here.
int16_t fill_rows(int16_t first, int16_t last, int16_t fill) {
  for (int32_t row = first; row <= last; ++row) {
    frame_buffer_fill(pixel_address(0, static_cast<int16_t>(row)), screen_geometry.bytes_per_row,
                      low_byte(fill));
  }
  return 0;
}

// Row by row, a byte at a time: a partial byte at each edge, whole bytes between.
void invert_box(int16_t x, int16_t y, int16_t width, int16_t height) {
  if (width <= 0) return;
  constexpr unsigned kAllPixels = 0xFF;
  const int right = x + width - 1;
  const int bytes = right / kPixelsPerFrameByte - x / kPixelsPerFrameByte;
  // For x = 5, width = 6, right is 10 and bytes 1: the masks are 0x07 and 0xE0.
  const auto left_mask = static_cast<uint8_t>(kAllPixels >> (x % kPixelsPerFrameByte));
  const auto right_mask = static_cast<uint8_t>(kAllPixels << (kPixelsPerFrameByte - 1 - right % kPixelsPerFrameByte));
  for (int16_t row = y; row < y + height; ++row) {
    const int32_t first = pixel_address(x, row);
    // Both edges share this byte, so the masks are intersected; two XORs would flip the pixels
    // outside the box instead.
    if (bytes == 0) {
      frame_buffer[first] ^= static_cast<uint8_t>(left_mask & right_mask);
      continue;
    }
    frame_buffer[first] ^= left_mask;
    for (int i = 1; i < bytes; ++i) frame_buffer[first + i] ^= static_cast<uint8_t>(kAllPixels);
    frame_buffer[first + bytes] ^= right_mask;
  }
}
