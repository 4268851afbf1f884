// The 2x glyph scaler and the clipped, masked blitters.
#pragma once

#include <cstddef>
#include <cstdint>

extern const uint8_t left_edge_masks[8];
extern const uint8_t right_edge_masks[8];
extern const uint8_t pixel_bits[8];

// With a null source or destination: the destination size in bytes. Otherwise writes
// the doubled bitmap and returns 0.
int16_t scale_glyph_2x(int16_t width, int16_t height, const uint8_t* source, uint8_t* destination);

// Bytes in one row of a bitmap of this width: ceil(width / 8).
int16_t bitmap_stride(int16_t width);

// The first byte of a bitmap row. Defined here because the blitters ask on every row.
inline const uint8_t* bitmap_row(const uint8_t* bitmap, int16_t row, int16_t stride) {
  return bitmap + static_cast<std::ptrdiff_t>(row) * stride;
}

// The double-size build's blitter: one loop for a rectangle inside one byte column,
// first, middle and last bytes otherwise.
int16_t blit_bitmap_edges_and_middle(int16_t x, int16_t y, int16_t width, int16_t height,
                                     const uint8_t* bitmap);
// The native-size build's blitter: one loop over the byte columns, the case of each
// byte picked inside it.
int16_t blit_bitmap_per_byte_case(int16_t x, int16_t y, int16_t width, int16_t height,
                                  const uint8_t* bitmap);
