// Video modes, the screen geometry and frame-buffer addressing in the interleaved CGA
// layout of 640 x 200 graphics mode.
#pragma once

#include <cstdint>

// A DOS segmented address: offset word first, then segment word.
struct SegmentedAddress {
  uint16_t offset;
  uint16_t segment;
};

struct ScreenGeometry {
  SegmentedAddress base;
  int16_t width;
  int16_t height;
  int16_t bytes_per_row;
  int16_t text_columns;
  int16_t text_rows;
};

extern ScreenGeometry screen_geometry;

inline constexpr int16_t VIDEO_TEXT = 7;
inline constexpr int16_t VIDEO_GRAPHICS = 32;

void screen_init();
void set_video_mode(int16_t code);
int16_t clear_screen(int16_t fill);
int16_t fill_rows(int16_t first, int16_t last, int16_t fill);
// Swaps ink and paper over the box of width x height pixels at (x, y), which lies on
// the screen.
void invert_box(int16_t x, int16_t y, int16_t width, int16_t height);

// One frame-buffer byte holds eight pixels, the leftmost in its most significant bit.
inline constexpr int16_t kPixelsPerFrameByte = 8;

// Odd pixel rows live in the second bank of video memory.
inline constexpr int32_t kOddRowBankOffset = 8192;

// a / b rounded toward minus infinity; b > 0.
inline int16_t floor_div(int16_t a, int16_t b) {
  int32_t quotient = a / b;
  if (a < 0 && quotient * b > a) {
    --quotient;
  }
  return static_cast<int16_t>(quotient);
}

// Offset from base of the byte holding pixel (x, y), 0 <= y < height. For x < 0 it lies
// before the row's start: a reference from which byte columns are counted, never an
// access. Defined here because the blitters ask for it on every row.
inline int32_t pixel_address(int16_t x, int16_t y) {
  const int32_t bank = (y % 2 != 0) ? kOddRowBankOffset : 0;
  return floor_div(x, kPixelsPerFrameByte) + static_cast<int32_t>(y / 2) * screen_geometry.bytes_per_row + bank;
}
