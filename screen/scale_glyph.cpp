#include <algorithm>

#include "screen/blit.h"

namespace {

bool pixel_is_set(const uint8_t* bitmap, int16_t stride, int32_t x, int32_t y) {
  return (bitmap[y * stride + x / 8] & pixel_bits[x % 8]) != 0;
}

void set_pixel(uint8_t* bitmap, int16_t stride, int32_t x, int32_t y) {
  bitmap[y * stride + x / 8] |= pixel_bits[x % 8];
}

}  // namespace

int16_t scale_glyph_2x(int16_t width, int16_t height, const uint8_t* source, uint8_t* destination) {
  const int16_t source_stride = bitmap_stride(width);
  const int16_t destination_stride = bitmap_stride(static_cast<int16_t>(2 * width));
  const int32_t size = 2 * height * destination_stride;
  if (source == nullptr || destination == nullptr) {
    return static_cast<int16_t>(size);
  }
  // Starting from zero leaves the spare bits of every destination row clear.
  std::fill_n(destination, size, uint8_t{0});
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      if (!pixel_is_set(source, source_stride, x, y)) {
        continue;
      }
      set_pixel(destination, destination_stride, 2 * x, 2 * y);
      set_pixel(destination, destination_stride, 2 * x + 1, 2 * y);
      set_pixel(destination, destination_stride, 2 * x, 2 * y + 1);
      set_pixel(destination, destination_stride, 2 * x + 1, 2 * y + 1);
    }
  }
  return 0;
}
