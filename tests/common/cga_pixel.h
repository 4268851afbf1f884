// A pixel of 16 KiB of CGA video memory, as the frame buffer and the programs' snapshots
// hold it: the even rows in the first 8 KiB bank and the odd rows in the second, 80 bytes
// a row, the leftmost pixel in a byte's high bit. Written apart from the code under test.
#pragma once

#include <cstdint>
#include <string>

namespace hanread_test {

inline constexpr int kCgaOddBank = 8192;
inline constexpr int kCgaRowBytes = 80;

inline bool cga_pixel_lit(const uint8_t* cga, int x, int y) {
  return (cga[(y % 2) * kCgaOddBank + (y / 2) * kCgaRowBytes + x / 8] >> (7 - x % 8) & 1) != 0;
}

inline bool cga_pixel_lit(const std::string& cga, int x, int y) {
  return cga_pixel_lit(reinterpret_cast<const uint8_t*>(cga.data()), x, y);
}

}  // namespace hanread_test
