// The KS X 1001 code (lead << 8 | trail) of every character below U+10000 that has one,
// 0 for the others, and the character of every code: made by the compiler from the
// pairs that tools/make_ks_code_table wrote, so that a document opens, and its page is
// shown as text, without building them or loading the C library's converters.
#pragma once

#include <array>
#include <cstdint>

namespace ks_code_table_detail {

struct Pair {
  uint16_t character;
  uint16_t code;
};

inline constexpr Pair kPairs[] = {
#include "document/ks_code_table.inc"
};

inline constexpr uint8_t kFirstByte = 0xA1;
inline constexpr int kRowCells = 94;

constexpr std::array<uint16_t, 0x10000> table_of_pairs() {
  std::array<uint16_t, 0x10000> table{};
  for (const Pair& pair : kPairs) table[pair.character] = pair.code;
  return table;
}

// The pairs come in the order of their characters; where the encoder gives two the same
// code (the won sign the fullwidth won's), the decoder gives the later.
constexpr std::array<uint16_t, kRowCells * kRowCells> characters_of_pairs() {
  std::array<uint16_t, kRowCells * kRowCells> characters{};
  for (const Pair& pair : kPairs) {
    characters[((pair.code >> 8) - kFirstByte) * kRowCells + ((pair.code & 0xFF) - kFirstByte)] = pair.character;
  }
  return characters;
}

inline constexpr std::array<uint16_t, kRowCells * kRowCells> kCharacters = characters_of_pairs();

}  // namespace ks_code_table_detail

inline constexpr std::array<uint16_t, 0x10000> kKsCodes = ks_code_table_detail::table_of_pairs();

// The character of a two-byte code as the C library's EUC-KR decoder gives it; 0 for a
// code that stands for nothing.
constexpr uint32_t ks_code_table_character(uint8_t lead, uint8_t trail) {
  using ks_code_table_detail::kFirstByte;
  using ks_code_table_detail::kRowCells;
  const int row = lead - kFirstByte;
  const int cell = trail - kFirstByte;
  if (row < 0 || cell < 0 || row >= kRowCells || cell >= kRowCells) return 0;
  return ks_code_table_detail::kCharacters[row * kRowCells + cell];
}
