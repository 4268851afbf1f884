// The native-size build's blitter: one loop over the byte columns of each row, which
// tests the screen edges and picks the case of every byte as it comes to it.
#include "screen/blit_span.h"

namespace {

void blit_row(const BlitSpan& span, const uint8_t* source, int32_t reference) {
  for (int32_t k = 0; k <= span.last_byte; ++k) {
    const int32_t column = span.first_column + k;
    if (column > screen_geometry.bytes_per_row - 1) {
      return;
    }
    if (column < 0) {
      continue;
    }
    const ByteCase which = byte_case(span, k);
    const uint8_t pixels = source_byte(source, span, which, k);
    if (which == ByteCase::kMiddle) {
      store_frame_byte(reference + k, pixels);
    } else {
      merge_frame_byte(reference + k, pixels, keep_mask(span, which));
    }
  }
}

}  // namespace

int16_t blit_bitmap_per_byte_case(int16_t x, int16_t y, int16_t width, int16_t height,
                                  const uint8_t* bitmap) {
  if (bitmap == nullptr) {
    return kBlitNullBitmap;
  }
  if (width < 1 || height < 1) {
    return kBlitDone;
  }
  const BlitSpan span = plan_blit(x, y, width, height);
  for (int32_t row = span.first_row; row <= span.last_row; ++row) {
    blit_row(span, source_row(span, bitmap, row), row_reference(span, row));
  }
  return kBlitDone;
}
