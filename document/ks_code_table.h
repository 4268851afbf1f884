// The KS X 1001 code (lead << 8 | trail) of every character below U+10000 that has one,
// 0 for the others: made by the compiler from the pairs that tools/make_ks_code_table
// wrote, so that a document opens without building it.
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

constexpr std::array<uint16_t, 0x10000> table_of_pairs() {
  std::array<uint16_t, 0x10000> table{};
  for (const Pair& pair : kPairs) table[pair.character] = pair.code;
  return table;
}

}  // namespace ks_code_table_detail

inline constexpr std::array<uint16_t, 0x10000> kKsCodes = ks_code_table_detail::table_of_pairs();
