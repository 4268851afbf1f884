// bookmark.hrb as the tests know it, apart from the code under test: ten records of 94
// bytes, each a NUL-padded 50-byte name, its file's size and its last page's position
// (32-bit little-endian), then 36 reserved bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace hanread_test {

inline constexpr std::size_t kRecordBytes = 94;
inline constexpr std::size_t kListBytes = 940;
inline constexpr std::size_t kSizeAt = 50;
inline constexpr std::size_t kPositionAt = 54;
inline constexpr std::size_t kReservedAt = 58;

// The 32-bit little-endian field at `at` of a file's bytes (which must hold it).
inline int32_t le32_field(const std::string& bytes, std::size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes.at(at + static_cast<std::size_t>(i)));
  return static_cast<int32_t>(value);
}

// Writes the low 32 bits of value there, little-endian.
inline void put_le32_field(std::string* bytes, std::size_t at, int64_t value) {
  for (std::size_t i = 0; i < 4; ++i) bytes->at(at + i) = static_cast<char>(static_cast<uint64_t>(value) >> (8 * i));
}

}  // namespace hanread_test
