/*
 * Checks that the upper and lower case functions change a string in place and touch nothing but
 * ASCII letters. Fixed examples cover chosen edges, and random bytes are then compared with a
 * separately worked out expectation.
 */
#include "support/strtool.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

struct CaseChange {
  std::string input;
  std::string upper;
  std::string lower;
};

// Bytes above 0x7F must pass through even between letters, as in "a\xB0\xA1z", where only the two
// ends change.
const CaseChange kCaseChanges[] = {
    {"", "", ""},
    {"bookmark.hrb", "BOOKMARK.HRB", "bookmark.hrb"},
    {"C:\\Dir 1\\x-y_z.TXT", "C:\\DIR 1\\X-Y_Z.TXT", "c:\\dir 1\\x-y_z.txt"},
    {"0123456789 !@#$%^&*()[]{}", "0123456789 !@#$%^&*()[]{}", "0123456789 !@#$%^&*()[]{}"},
    {"a\xB0\xA1z", "A\xB0\xA1Z", "a\xB0\xA1z"},
    {"Q\xB0\xA1q", "Q\xB0\xA1Q", "q\xB0\xA1q"},
    {"\xFF", "\xFF", "\xFF"},
    {"@[`{", "@[`{", "@[`{"},  // the neighbours of both letter ranges
    {"azAZ", "AZAZ", "azaz"},
};

TEST(Strtool, ChangesOnlyAsciiLetters) {
  for (const CaseChange& change : kCaseChanges) {
    std::string upper = change.input;
    std::string lower = change.input;
    str_upper(upper.data());
    str_lower(lower.data());
    EXPECT_EQ(upper, change.upper) << change.input;
    EXPECT_EQ(lower, change.lower) << change.input;
  }
}

// For any bytes: only a-z (or A-Z) change, each by exactly 0x20, and the length stays.
TEST(Strtool, RandomBytesKeepEverythingButLetters) {
  std::mt19937 random(20011004);
  // Zero is left out because it would end the string early and leave the rest unconverted.
  std::uniform_int_distribution<int> byte(1, 255);
  for (int round = 0; round < 500; ++round) {
    // Lengths run from 0 to 63 and start over, so empty strings are tried too.
    std::string text(static_cast<std::size_t>(round % 64), '\0');
    for (char& c : text) c = static_cast<char>(byte(random));
    std::string upper = text;
    std::string lower = text;
    str_upper(upper.data());
    str_lower(lower.data());
    ASSERT_EQ(upper.size(), text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      // Plain char may be signed, which would make 0xB0 negative; unsigned values keep both sides
      // of the comparison between 0 and 255.
      const unsigned char c = static_cast<unsigned char>(text[i]);
      const bool small = c >= 'a' && c <= 'z';
      const bool capital = c >= 'A' && c <= 'Z';
      EXPECT_EQ(static_cast<unsigned char>(upper[i]), small ? c - 0x20 : c);
      EXPECT_EQ(static_cast<unsigned char>(lower[i]), capital ? c + 0x20 : c);
    }
  }
}

}  // namespace
