// The reference the search tests hold the program against: KS C 5601 text scanned unit
// by unit from its start, folding by the rules as they read (with the C library's
// converters for what a syllable begins with), and queries drawn from such text.
#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace hanread_test {

// Whether the KS C 5601 query matches text at the unit start at.
bool naive_matches_at(const std::string& text, std::size_t at, const std::string& query);

// The unit starts of the text, paired from its start.
std::vector<std::size_t> unit_starts(const std::string& text);

// A query drawn from the text: one to most_units units from a random place, a syllable
// now and then as its initial consonant, a letter in lower case. Its UTF-8 form goes to
// utf8; false when it holds what cannot be typed (CR, LF, NUL, '?', a placeholder).
bool random_query(std::mt19937& rng, const std::string& text, const std::vector<std::size_t>& starts,
                  std::string* query, std::string* utf8, int most_units = 3);

}  // namespace hanread_test
