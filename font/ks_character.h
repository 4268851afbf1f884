// What a KS X 1001 code stands for in Unicode, and which code a character has, as the
// C library's EUC-KR decoder and encoder say. Header-only, so that the generators in
// tools/ use it too.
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

// The two-byte code of a character through to_euc_kr, a descriptor opened with
// iconv_open("EUC-KR", "UTF-32LE"); 0 when it has none. Asked of the encoder, so that
// the few characters it also gives a neighbour's code (U+20A9 WON SIGN the fullwidth
// won's) have it.
inline uint16_t ks_code_of_character(iconv_t to_euc_kr, uint32_t character) {
  const uint8_t utf32[4] = {static_cast<uint8_t>(character), static_cast<uint8_t>(character >> 8),
                            static_cast<uint8_t>(character >> 16), static_cast<uint8_t>(character >> 24)};
  uint8_t code[4] = {};
  char* in = const_cast<char*>(reinterpret_cast<const char*>(utf32));
  char* out = reinterpret_cast<char*>(code);
  std::size_t in_left = sizeof utf32;
  std::size_t out_left = sizeof code;
  iconv(to_euc_kr, nullptr, nullptr, nullptr, nullptr);
  const bool converted = iconv(to_euc_kr, &in, &in_left, &out, &out_left) != static_cast<std::size_t>(-1);
  constexpr uint8_t kFirstByte = 0xA1;
  if (!converted || sizeof code - out_left != 2 || code[0] < kFirstByte || code[1] < kFirstByte) return 0;
  return static_cast<uint16_t>(code[0] << 8 | code[1]);
}
