// Text and KS X 1001 codes in other charsets through the C library's converters: the
// reference that the tests hold the program's own tables and transcoding against.
#pragma once

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <string>

namespace hanread_test {

// Converts text between charsets; false when a character has no code in `to` or the
// text is no `from` (out then holds what came before it).
inline bool convert_text(const std::string& text, const char* from, const char* to, std::string* out) {
  out->clear();
  iconv_t converter = iconv_open(to, from);
  if (converter == reinterpret_cast<iconv_t>(-1)) return false;
  char* in = const_cast<char*>(text.data());
  std::size_t in_left = text.size();
  bool converted = true;
  while (in_left > 0 && converted) {
    char buffer[4096];
    char* out_end = buffer;
    std::size_t out_left = sizeof buffer;
    const std::size_t result = iconv(converter, &in, &in_left, &out_end, &out_left);
    out->append(buffer, out_end);
    converted = result != static_cast<std::size_t>(-1) || errno == E2BIG;
  }
  iconv_close(converter);
  return converted;
}

// One two-byte EUC-KR code in the charset; "" when it stands for nothing.
inline std::string ks_code_in(const char* to, uint8_t lead, uint8_t trail) {
  const std::string code = {static_cast<char>(lead), static_cast<char>(trail)};
  std::string out;
  return convert_text(code, "EUC-KR", to, &out) ? out : "";
}

// The character of UTF-32LE text that holds one; else 0.
inline char32_t utf32le_character(const std::string& utf32) {
  if (utf32.size() != 4) return 0;
  char32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(utf32[static_cast<std::size_t>(i)]);
  return value;
}

// The Unicode character of a two-byte EUC-KR code; 0 when it stands for nothing.
inline char32_t ks_code_point(uint8_t lead, uint8_t trail) {
  return utf32le_character(ks_code_in("UTF-32LE", lead, trail));
}

}  // namespace hanread_test
