// The double-size build's blitter: the byte column of a narrow rectangle in one loop;
// for a wider one, the first byte, the middle bytes and the last byte of each row.
#include "screen/blit_span.h"

namespace {

void blit_single_column(const BlitSpan& span, const uint8_t* bitmap) {
  if (!column_on_screen(span, 0)) {
    return;
  }
  const uint8_t keep = keep_mask(span, ByteCase::kOnly);
  for (int32_t row = span.first_row; row <= span.last_row; ++row) {
    merge_frame_byte(row_reference(span, row), first_source_byte(source_row(span, bitmap, row), span), keep);
  }
}

// Middle byte columns k that lie on screen: the first and the last byte are drawn apart.
struct MiddleColumns {
  int32_t first;
  int32_t last;
};

MiddleColumns middle_columns_on_screen(const BlitSpan& span) {
  return MiddleColumns{std::max<int32_t>(1, -span.first_column),
                       std::min<int32_t>(span.last_byte - 1,
                                         screen_geometry.bytes_per_row - 1 - span.first_column)};
}

void blit_columns(const BlitSpan& span, const uint8_t* bitmap) {
  const bool first_visible = column_on_screen(span, 0);
  const bool last_visible = column_on_screen(span, span.last_byte);
  const MiddleColumns middle = middle_columns_on_screen(span);
  const uint8_t first_keep = keep_mask(span, ByteCase::kFirst);
  const uint8_t last_keep = keep_mask(span, ByteCase::kLast);
  for (int32_t row = span.first_row; row <= span.last_row; ++row) {
    const int32_t reference = row_reference(span, row);
    const uint8_t* source = source_row(span, bitmap, row);
    if (first_visible) {
      merge_frame_byte(reference, first_source_byte(source, span), first_keep);
    }
    for (int32_t k = middle.first; k <= middle.last; ++k) {
      store_frame_byte(reference + k, inner_source_byte(source, span, k));
    }
    if (last_visible) {
      merge_frame_byte(reference + span.last_byte, last_source_byte(source, span), last_keep);
    }
  }
}

}  // namespace

int16_t blit_bitmap_edges_and_middle(int16_t x, int16_t y, int16_t width, int16_t height,
                                     const uint8_t* bitmap) {
  if (bitmap == nullptr) {
    return kBlitNullBitmap;
  }
  if (width < 1 || height < 1) {
    return kBlitDone;
  }
  const BlitSpan span = plan_blit(x, y, width, height);
  if (span.last_byte == 0) {
    blit_single_column(span, bitmap);
  } else {
    blit_columns(span, bitmap);
  }
  return kBlitDone;
}
