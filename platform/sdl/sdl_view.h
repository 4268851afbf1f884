// How the 640 x 200 frame is laid out in a window: CGA pixels are twice as tall as they
// are wide, so the frame is shown as 640 x 400 units, each unit a square of a whole
// number of device pixels (or, in a window too small for that, less than one), centred
// on a border of paper colour.
#pragma once

#include <cstdint>

inline constexpr int kFrameWidth = 640;
inline constexpr int kFrameHeight = 200;
// Device rows per frame row at scale 1.
inline constexpr int kPixelAspect = 2;
inline constexpr int kViewWidth = kFrameWidth;
inline constexpr int kViewHeight = kFrameHeight * kPixelAspect;

struct ViewRect {
  int x;
  int y;
  int width;
  int height;
};

// The largest whole scale at which the 640 x 400 view fits into width x height; at least
// 1.
int view_scale_to_fit(int width, int height);

// Where the scaled view lies in a drawable of width x height pixels. A drawable smaller
// than the view in either direction gets the view shrunk to fit it whole, its shape
// kept.
ViewRect view_rect_in(int width, int height);

// True for a view shrunk below scale 1.
bool view_is_shrunk(const ViewRect& view);

// A band of the frame's pixel rows, first to first + count - 1.
struct FrameRows {
  int first;
  int count;
};
inline constexpr FrameRows kAllFrameRows = {0, kFrameHeight};

// The rows from the first that differs between two frames to the last; none (count 0)
// when they are the same.
FrameRows frame_rows_changed(const uint8_t* before, const uint8_t* after);

// Where a band of frame rows lies in a view of a whole scale.
ViewRect view_rows_rect(const ViewRect& view, FrameRows rows);

// The frame buffer (interleaved CGA layout, 16 KiB) as 640 x 200 pixels 0xFFRRGGBB
// (ARGB8888, opaque; RGB888 reads them the same), row by
// row, ink for a set bit and paper for a clear one (colours as 0xRRGGBB). The rows of
// a band alone go to their own place in pixels.
void frame_to_pixels(const uint8_t* frame, uint32_t ink, uint32_t paper, uint32_t* pixels);
void frame_rows_to_pixels(const uint8_t* frame, FrameRows rows, uint32_t ink, uint32_t paper, uint32_t* pixels);
