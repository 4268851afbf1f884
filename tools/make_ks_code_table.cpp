// Writes the KS X 1001 code of every character below U+10000 that has one, as the C
// library's EUC-KR encoder gives it, in the form of document/ks_code_table.inc:
//   make_ks_code_table > document/ks_code_table.inc
// The table is kept in the tree so that no document waits for it at open and the
// browser edition, whose C library only decodes EUC-KR, has the same one; a test
// holds it to the encoder.
#include <iconv.h>

#include <cstdint>
#include <cstdio>

#include "font/ks_character.h"

namespace {

constexpr uint32_t kFirstCharacter = 0x80;
constexpr uint32_t kBmpEnd = 0x10000;
constexpr int kPairsPerLine = 6;

}  // namespace

int main() {
  const iconv_t to_euc_kr = iconv_open("EUC-KR", "UTF-32LE");
  if (to_euc_kr == reinterpret_cast<iconv_t>(-1)) {
    std::perror("make_ks_code_table: iconv_open");
    return 1;
  }
  std::printf("// Made by tools/make_ks_code_table.cpp: {character, KS X 1001 code} pairs.\n");
  int on_line = 0;
  for (uint32_t c = kFirstCharacter; c < kBmpEnd; ++c) {
    const uint16_t code = ks_code_of_character(to_euc_kr, c);
    if (code == 0) continue;
    std::printf("%s{0x%04X, 0x%04X},", on_line == 0 ? "" : " ", static_cast<unsigned>(c), static_cast<unsigned>(code));
    if (++on_line == kPairsPerLine) {
      std::printf("\n");
      on_line = 0;
    }
  }
  if (on_line != 0) std::printf("\n");
  iconv_close(to_euc_kr);
  return 0;
}
