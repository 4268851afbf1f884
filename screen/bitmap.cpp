/*
 * Bit masks and row arithmetic for bitmaps of one bit per pixel, the leftmost pixel in each byte's
 * top bit.
 */
#include "screen/blit.h"

#include <cstddef>

const uint8_t left_edge_masks[8] = {0xFF, 0x7F, 0x3F, 0x1F, 0x0F, 0x07, 0x03, 0x01};
const uint8_t right_edge_masks[8] = {0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0xFF};
const uint8_t pixel_bits[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};

int16_t bitmap_stride(int16_t width) {
  int16_t bytes = static_cast<int16_t>(width / 8);
  // A partly filled last byte still counts: width 17 divides to 2, and 16 < 17 makes it 3.
  if (bytes * 8 < width) {
    ++bytes;
  }
  return bytes;
}

const uint8_t* bitmap_row(const uint8_t* bitmap, int16_t row, int16_t stride) {
  return bitmap + static_cast<std::ptrdiff_t>(row) * stride;
}
