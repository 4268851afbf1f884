/*
 * Decides by plain, slow rules whether a query matches at one place of a text, and draws random
 * queries from a text to try. Both are read as units, a pair of high bytes or a single byte, and a
 * match compares them unit by unit. A pair in the text may stand for a syllable, by itself or as
 * the reading of a Hanja, and that syllable's initial consonant also matches. Positions must be
 * unit starts, as unit_starts() gives them, or pairs would be cut in the wrong place.
 */
#include "tests/search/naive_search.h"

#include <algorithm>
#include <cstdint>

#include "font/hanja.h"
#include "tests/common/ks_text.h"

namespace hanread_test {

namespace {

// Listed in Unicode's order of initials, so that an index here equals the number initial_of_code()
// computes.
const std::u32string kInitials = U"ㄱㄲㄴㄷㄸㄹㅁㅂㅃㅅㅆㅇㅈㅉㅊㅋㅌㅍㅎ";

// The C library's character of a code, asked once for each (a scan asks for many).
char32_t code_point(uint8_t lead, uint8_t trail) {
  static std::vector<char32_t> known(0x10000, U'\xFFFFFFFF');
  char32_t& c = known[static_cast<std::size_t>(lead << 8 | trail)];
  if (c == U'\xFFFFFFFF') c = ks_code_point(lead, trail);
  return c;
}

// Gives the KS code of the syllable a pair reads as, or 0 when it is neither a Hanja nor a Hangul
// syllable.
uint16_t shown_syllable(uint8_t lead, uint8_t trail) {
  const int16_t hanja = hanja_index(lead, trail);
  if (hanja >= 0) return hanja_reading(hanja);
  return lead >= 0xB0 && lead <= 0xC8 && trail >= 0xA1 && trail <= 0xFE ? static_cast<uint16_t>(lead << 8 | trail) : 0;
}

int initial_of_code(uint16_t code) {
  const char32_t c = code_point(static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code));
  // Each initial covers 21 vowels * 28 finals = 588 syllables. For 한, U+D55C, 10588 / 588 = 18,
  // which is ㅎ.
  return c >= 0xAC00 && c <= 0xD7A3 ? static_cast<int>((c - 0xAC00) / 588) : -1;
}

int jamo_initial(uint8_t lead, uint8_t trail) {
  const std::size_t found = kInitials.find(code_point(lead, trail));
  return found == std::u32string::npos ? -1 : static_cast<int>(found);
}

// A high byte followed by a low one, or by the end of the text, is a unit of its own.
bool unit_is_pair(const std::string& text, std::size_t i) {
  return static_cast<uint8_t>(text[i]) >= 0x80 && i + 1 < text.size() && static_cast<uint8_t>(text[i + 1]) >= 0x80;
}

bool pair_matches(uint8_t ql, uint8_t qt, uint8_t tl, uint8_t tt) {
  const uint16_t shown = shown_syllable(tl, tt);
  const bool same = ql == tl && qt == tt;
  // Only the text's side is turned into its reading: 대 finds 大, but 大 does not find 대.
  const bool read = shown != 0 && shown == (ql << 8 | qt);
  const bool by_initial = jamo_initial(ql, qt) >= 0 && shown != 0 && initial_of_code(shown) == jamo_initial(ql, qt);
  return same || read || by_initial;
}

}  // namespace

bool naive_matches_at(const std::string& text, std::size_t at, const std::string& query) {
  // A single capital makes the whole query exact.
  const bool fold_case = std::none_of(query.begin(), query.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  if (at + query.size() > text.size()) return false;
  for (std::size_t q = 0; q < query.size();) {
    const bool pair = unit_is_pair(query, q);
    // Besides keeping single bytes and pairs apart, this guarantees that the text has a second
    // byte to read below.
    if (pair != unit_is_pair(text, at + q)) return false;
    if (pair) {
      if (!pair_matches(static_cast<uint8_t>(query[q]), static_cast<uint8_t>(query[q + 1]),
                        static_cast<uint8_t>(text[at + q]), static_cast<uint8_t>(text[at + q + 1]))) {
        return false;
      }
    } else {
      const char t = text[at + q];
      const char wanted = query[q];
      if (t != wanted && !(fold_case && wanted >= 'a' && wanted <= 'z' && t == wanted - 'a' + 'A')) return false;
    }
    q += pair ? 2 : 1;
  }
  return true;
}

std::vector<std::size_t> unit_starts(const std::string& text) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < text.size(); i += unit_is_pair(text, i) ? 2 : 1) starts.push_back(i);
  return starts;
}

bool random_query(std::mt19937& rng, const std::string& text, const std::vector<std::size_t>& starts,
                  std::string* out, std::string* utf8, int most_units) {
  // Leaves room for the start after the last unit: with 100 starts and most_units 3, first is at
  // most 96 and starts[99] the last one read. The text must have more than most_units units.
  const std::size_t first =
      std::uniform_int_distribution<std::size_t>(0, starts.size() - static_cast<std::size_t>(most_units) - 1)(rng);
  const int units = std::uniform_int_distribution<int>(1, most_units)(rng);
  std::string query;
  for (int u = 0; u < units; ++u) {
    const std::size_t at = starts[first + static_cast<std::size_t>(u)];
    std::string unit = text.substr(at, starts[first + static_cast<std::size_t>(u) + 1] - at);
    const int initial =
        unit.size() == 2 ? initial_of_code(shown_syllable(static_cast<uint8_t>(unit[0]), static_cast<uint8_t>(unit[1]))) : -1;
    if (initial >= 0 && rng() % 3 == 0) {
      const char32_t jamo = kInitials[static_cast<std::size_t>(initial)];
      // Passes the character's four bytes as they lie in memory, which is UTF-32LE on a
      // little-endian machine.
      convert_text(std::string(reinterpret_cast<const char*>(&jamo), 4), "UTF-32LE", "EUC-KR", &unit);
    }
    // The query may then miss the place it came from: AB turned into aB still has a capital, so
    // its a no longer matches A.
    if (unit.size() == 1 && unit[0] >= 'A' && unit[0] <= 'Z' && rng() % 2 == 0) unit[0] = static_cast<char>(unit[0] - 'A' + 'a');
    query += unit;
  }
  *out = query;
  // The length 4 keeps the NUL in the set. The query has been stored in out even when the result
  // is false.
  return query.find_first_of(std::string("\r\n\0?", 4)) == std::string::npos &&
         convert_text(query, "EUC-KR", "UTF-8", utf8);
}

}  // namespace hanread_test
