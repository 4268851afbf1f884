// What both blitters share: where a blit lands, which source pixels go into each
// covered byte column and which destination bits each byte keeps. Internal to screen/.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/frame_buffer.h"
#include "screen/blit.h"
#include "screen/screen.h"

inline constexpr int16_t kBlitDone = 0;
inline constexpr int16_t kBlitNullBitmap = -1;

// A blit reduced to byte columns c0 .. c0 + last_byte of the rows it covers on screen.
struct BlitSpan {
  int16_t x;
  int16_t y;
  int16_t stride;
  int16_t first_column;     // c0, the byte column of pixel x (may be off screen)
  int16_t left_shift;       // s, the bit offset of pixel x in that column
  int16_t last_byte;        // K, the last byte column counted from c0
  bool last_has_own_byte;   // the last column holds pixels of source byte K
  uint8_t left_keep;        // destination bits kept in the first column
  uint8_t right_keep;       // destination bits kept in the last column
  int32_t first_row;        // screen rows drawn, clipped to the screen
  int32_t last_row;
};

// width and height are at least 1. Works in 32 bits so that no edge wraps around.
inline BlitSpan plan_blit(int16_t x, int16_t y, int16_t width, int16_t height) {
  BlitSpan span{};
  span.x = x;
  span.y = y;
  span.stride = bitmap_stride(width);
  span.first_column = floor_div(x, kPixelsPerFrameByte);
  span.left_shift = static_cast<int16_t>(x - kPixelsPerFrameByte * span.first_column);
  // The right edge, x + width - 1, counted from the start of column c0.
  const int32_t right_from_c0 = span.left_shift + width - 1;
  span.last_byte = static_cast<int16_t>(right_from_c0 / kPixelsPerFrameByte);
  const int16_t right_bit = static_cast<int16_t>(right_from_c0 % kPixelsPerFrameByte);
  span.last_has_own_byte = right_bit >= span.left_shift;
  span.left_keep = static_cast<uint8_t>(~left_edge_masks[span.left_shift]);
  span.right_keep = static_cast<uint8_t>(~right_edge_masks[right_bit]);
  span.first_row = std::max<int32_t>(y, 0);
  span.last_row = std::min<int32_t>(y + height - 1, screen_geometry.height - 1);
  return span;
}

inline bool column_on_screen(const BlitSpan& span, int32_t k) {
  const int32_t column = span.first_column + k;
  return column >= 0 && column < screen_geometry.bytes_per_row;
}

inline const uint8_t* source_row(const BlitSpan& span, const uint8_t* bitmap, int32_t screen_row) {
  return bitmap_row(bitmap, static_cast<int16_t>(screen_row - span.y), span.stride);
}

// Frame-buffer offset of byte column c0 in a screen row; column c0 + k lies k after it.
inline int32_t row_reference(const BlitSpan& span, int32_t screen_row) {
  return pixel_address(span.x, static_cast<int16_t>(screen_row));
}

// The eight bitmap pixels that fall into byte column c0 + k. Pixels left of the bitmap
// or right of it come out as whatever the shift brings in; the keep masks drop them.
inline uint8_t first_source_byte(const uint8_t* row, const BlitSpan& span) {
  return static_cast<uint8_t>(row[0] >> span.left_shift);
}

// For 0 < k: the tail of byte k - 1 and the head of byte k. With no shift the tail
// is shifted out entirely and byte k comes through as it is.
inline uint8_t inner_source_byte(const uint8_t* row, const BlitSpan& span, int32_t k) {
  return static_cast<uint8_t>((row[k - 1] << (kPixelsPerFrameByte - span.left_shift)) | (row[k] >> span.left_shift));
}

// The last column reads source byte K only when that byte exists in the row.
inline uint8_t last_source_byte(const uint8_t* row, const BlitSpan& span) {
  if (span.last_has_own_byte) {
    return inner_source_byte(row, span, span.last_byte);
  }
  return static_cast<uint8_t>(row[span.last_byte - 1] << (kPixelsPerFrameByte - span.left_shift));
}

enum class ByteCase { kOnly, kFirst, kMiddle, kLast };

inline ByteCase byte_case(const BlitSpan& span, int32_t k) {
  if (span.last_byte == 0) {
    return ByteCase::kOnly;
  }
  if (k == 0) {
    return ByteCase::kFirst;
  }
  return k == span.last_byte ? ByteCase::kLast : ByteCase::kMiddle;
}

inline uint8_t source_byte(const uint8_t* row, const BlitSpan& span, ByteCase which, int32_t k) {
  switch (which) {
    case ByteCase::kOnly:
    case ByteCase::kFirst:
      return first_source_byte(row, span);
    case ByteCase::kMiddle:
      return inner_source_byte(row, span, k);
    case ByteCase::kLast:
      break;
  }
  return last_source_byte(row, span);
}

// The destination bits of a byte column that lie outside the rectangle.
inline uint8_t keep_mask(const BlitSpan& span, ByteCase which) {
  switch (which) {
    case ByteCase::kOnly:
      return static_cast<uint8_t>(span.left_keep | span.right_keep);
    case ByteCase::kFirst:
      return span.left_keep;
    case ByteCase::kMiddle:
      break;
    case ByteCase::kLast:
      return span.right_keep;
  }
  return 0;
}

// The blitters index the frame-buffer array directly: the checked calls cost a call
// per byte, a third of a glyph's blit. Every offset they pass is row_reference(row) + k
// for an on-screen row (first_row..last_row) and an on-screen byte column c0 + k
// (column_on_screen), so it lies inside that row of the picture.

// An edge byte: read, keep the bits outside the rectangle, write.
inline void merge_frame_byte(int32_t offset, uint8_t pixels, uint8_t keep) {
  const uint8_t kept = static_cast<uint8_t>(frame_buffer[offset] & keep);
  frame_buffer[offset] = static_cast<uint8_t>(kept | (pixels & ~keep));
}

// A byte wholly inside the rectangle is written without being read.
inline void store_frame_byte(int32_t offset, uint8_t pixels) { frame_buffer[offset] = pixels; }
