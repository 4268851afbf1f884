// `blit_bitmap`: the build's own blitter. Only code built per variant includes this.
#pragma once

#include "screen/blit.h"
#include "support/build_variant.h"

// The build's own blitter.
inline int16_t blit_bitmap(int16_t x, int16_t y, int16_t width, int16_t height, const uint8_t* bitmap) {
  if constexpr (build_variant::kBlitter == build_variant::Blitter::kEdgesAndMiddle) {
    return blit_bitmap_edges_and_middle(x, y, width, height, bitmap);
  } else {
    return blit_bitmap_per_byte_case(x, y, width, height, bitmap);
  }
}
