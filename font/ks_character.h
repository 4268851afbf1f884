// What a KS X 1001 code stands for in Unicode, as the C library's EUC-KR decoder says.
// Header-only, so that the font generator in tools/ uses it too.
#pragma once

#include <iconv.h>

#include <cstddef>
#include <cstdint>

// The character of the two-byte code through from_euc_kr, a descriptor opened with
// iconv_open("UTF-32LE", "EUC-KR"); 0 for a code that stands for nothing.
inline uint32_t ks_code_character(iconv_t from_euc_kr, uint8_t lead, uint8_t trail) {
  char code[] = {static_cast<char>(lead), static_cast<char>(trail)};
  uint8_t utf32[4] = {};
  char* in = code;
  char* out = reinterpret_cast<char*>(utf32);
  std::size_t in_left = sizeof code;
  std::size_t out_left = sizeof utf32;
  iconv(from_euc_kr, nullptr, nullptr, nullptr, nullptr);
  if (iconv(from_euc_kr, &in, &in_left, &out, &out_left) == static_cast<std::size_t>(-1) || out_left != 0) return 0;
  return static_cast<uint32_t>(utf32[0] | utf32[1] << 8 | utf32[2] << 16) | static_cast<uint32_t>(utf32[3]) << 24;
}
