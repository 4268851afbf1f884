#include <algorithm>

#include "screen/blit.h"

namespace {

constexpr int32_t kPixelsPerByte = 8;
// Four source pixels double into one destination byte.
constexpr int32_t kDoubledPixelsPerByte = 4;

// The destination bits of source pixel k of a byte: pixels 2k and 2k + 1 of the two
// destination bytes that the source byte becomes.
uint8_t doubled_pixel_pair(int32_t k) {
  return static_cast<uint8_t>(pixel_bits[(2 * k) % kPixelsPerByte] | pixel_bits[(2 * k + 1) % kPixelsPerByte]);
}

// All ones for a lit pixel, else zero. Glyph pixels are as good as random to a branch
// predictor, so each pixel decides by mask, not by branch.
uint8_t lit_mask(uint8_t source_byte, int32_t k) {
  return static_cast<uint8_t>(-static_cast<int32_t>((source_byte & pixel_bits[k]) != 0));
}

// One source row into the two destination rows it becomes. Each destination byte is
// gathered from zero and stored once, so the spare bits after the last pixel stay clear.
void double_row(const uint8_t* source_row, int32_t width, uint8_t* upper, uint8_t* lower) {
  for (int32_t first = 0; first < width; first += kPixelsPerByte) {
    const uint8_t source_byte = source_row[first / kPixelsPerByte];
    const int32_t pixels = std::min(kPixelsPerByte, width - first);
    uint8_t doubled[2] = {0, 0};
    // Only the row's own pixels count: its spare bits are never looked at.
    for (int32_t k = 0; k < pixels; ++k) {
      doubled[k / kDoubledPixelsPerByte] |= static_cast<uint8_t>(doubled_pixel_pair(k) & lit_mask(source_byte, k));
    }
    const int32_t out = first / kDoubledPixelsPerByte;
    upper[out] = lower[out] = doubled[0];
    if (pixels > kDoubledPixelsPerByte) {
      upper[out + 1] = lower[out + 1] = doubled[1];
    }
  }
}

}  // namespace

int16_t scale_glyph_2x(int16_t width, int16_t height, const uint8_t* source, uint8_t* destination) {
  const int16_t source_stride = bitmap_stride(width);
  const int16_t destination_stride = bitmap_stride(static_cast<int16_t>(2 * width));
  const int32_t size = 2 * height * destination_stride;
  if (source == nullptr || destination == nullptr) {
    return static_cast<int16_t>(size);
  }
  for (int32_t row = 0; row < height; ++row) {
    uint8_t* upper = destination + 2 * row * destination_stride;
    double_row(source + row * source_stride, width, upper, upper + destination_stride);
  }
  return 0;
}
