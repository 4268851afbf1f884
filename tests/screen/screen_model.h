// Pixel-level views of the frame buffer and of bitmaps, written independently of the
// code under test, and the two blitters side by side.
#pragma once

#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <vector>

#include "platform/frame_buffer.h"
#include "screen/blit.h"

namespace screen_model {

inline constexpr int kWidth = 640;
inline constexpr int kHeight = 200;
inline constexpr int kBytesPerRow = 80;
inline constexpr int kOddBank = 8192;
inline constexpr int kBankPictureBytes = 8000;
inline constexpr int kBankBytes = 8192;

using Frame = std::vector<uint8_t>;

inline int frame_offset(int x, int y) { return (y % 2) * kOddBank + (y / 2) * kBytesPerRow + x / 8; }

inline bool frame_pixel(const Frame& frame, int x, int y) {
  return ((frame[frame_offset(x, y)] >> (7 - x % 8)) & 1) != 0;
}

inline void set_frame_pixel(Frame& frame, int x, int y, bool lit) {
  const uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
  uint8_t& byte = frame[frame_offset(x, y)];
  byte = static_cast<uint8_t>(lit ? (byte | bit) : (byte & ~bit));
}

inline int stride_of(int width) { return (width + 7) / 8; }

inline bool bitmap_pixel(const uint8_t* bitmap, int width, int x, int y) {
  return ((bitmap[y * stride_of(width) + x / 8] >> (7 - x % 8)) & 1) != 0;
}

inline Frame frame_snapshot() { return Frame(frame_buffer, frame_buffer + kFrameBufferSize); }

inline void fill_frame_randomly(std::mt19937_64& rng) {
  for (int32_t offset = 0; offset < kFrameBufferSize; offset += 8) {
    const uint64_t bits = rng();
    std::memcpy(frame_buffer + offset, &bits, sizeof bits);
  }
}

// The first offset at which two frames differ, or -1.
inline int first_difference(const Frame& a, const Frame& b) {
  if (a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0) {
    return -1;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// The result a blit must have: each on-screen pixel of the rectangle takes the bitmap's
// pixel, everything else stays.
inline Frame expected_blit(Frame frame, int x, int y, int width, int height, const uint8_t* bitmap) {
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      const int screen_x = x + column;
      const int screen_y = y + row;
      if (screen_x >= 0 && screen_x < kWidth && screen_y >= 0 && screen_y < kHeight) {
        set_frame_pixel(frame, screen_x, screen_y, bitmap_pixel(bitmap, width, column, row));
      }
    }
  }
  return frame;
}

using Blitter = int16_t (*)(int16_t, int16_t, int16_t, int16_t, const uint8_t*);

struct NamedBlitter {
  const char* name;
  Blitter blit;
};

inline void PrintTo(const NamedBlitter& blitter, std::ostream* out) { *out << blitter.name; }

inline const NamedBlitter kBlitters[] = {
    {"EdgesAndMiddle", blit_bitmap_edges_and_middle},
    {"PerByteCase", blit_bitmap_per_byte_case},
};

}  // namespace screen_model
