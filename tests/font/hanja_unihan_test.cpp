// Every Hanja's reading, checked against Unicode's own Korean readings (the kHangul
// field of the Unihan database), through the system's EUC-KR converter.
#include <bzlib.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <unordered_map>

#include "font/hanja.h"
#include "tests/common/ks_text.h"

namespace {

// Decompressed Unihan_Readings.txt, or "" when it cannot be read.
std::string read_bzip2_file(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    return "";
  }
  int status = BZ_OK;
  BZFILE* bz = BZ2_bzReadOpen(&status, file, 0, 0, nullptr, 0);
  std::string text;
  char chunk[1 << 16];
  // If opening the stream failed, status is already an error and the loop is skipped, leaving the
  // text empty.
  while (status == BZ_OK) {
    const int got = BZ2_bzRead(&status, bz, chunk, sizeof chunk);
    // The byte count is meaningful just for these two results; the last chunk arrives together
    // with BZ_STREAM_END.
    if (status == BZ_OK || status == BZ_STREAM_END) {
      text.append(chunk, static_cast<std::size_t>(got));
    }
  }
  // The outcome is kept before closing, because BZ2_bzReadClose overwrites status. Data that is
  // cut off or corrupt thus yields an empty string, not a partial text.
  const bool complete = status == BZ_STREAM_END;
  BZ2_bzReadClose(&status, bz);
  // BZ2_bzReadClose leaves the underlying file open, so it is closed separately.
  std::fclose(file);
  return complete ? text : "";
}

// Code point -> kHangul value ("가:0E 갸:1" style, readings separated by spaces).
std::unordered_map<char32_t, std::string> korean_readings(const std::string& unihan) {
  std::unordered_map<char32_t, std::string> readings;
  std::istringstream lines(unihan);
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t field = line.find("\tkHangul\t");
    if (line.rfind("U+", 0) != 0 || field == std::string::npos) {
      continue;
    }
    // For a line starting with U+4E00 the field is found at 6, so four digits from position 2 are
    // parsed as hexadecimal. The value begins 9 characters after the field, the length of the name
    // with its two tabs.
    const char32_t code_point = static_cast<char32_t>(std::stoul(line.substr(2, field - 2), nullptr, 16));
    readings[code_point] = line.substr(field + 9);
  }
  return readings;
}

// Is reading (UTF-8) one of the space-separated entries, each maybe with ":sources"?
bool lists_reading(const std::string& value, const std::string& reading) {
  std::istringstream entries(value);
  std::string entry;
  while (entries >> entry) {
    // Without a colon, find returns npos and substr keeps the whole entry. The comparison is for
    // equality, so a longer entry that merely begins with the reading does not count.
    if (entry.substr(0, entry.find(':')) == reading) {
      return true;
    }
  }
  return false;
}

TEST(HanjaUnihan, EveryHanjaReadsOneOfItsUnicodeReadings) {
  const std::string unihan = read_bzip2_file(HANREAD_UNIHAN_READINGS);
  ASSERT_FALSE(unihan.empty()) << "cannot read " << HANREAD_UNIHAN_READINGS;
  const std::unordered_map<char32_t, std::string> readings = korean_readings(unihan);
  std::ostringstream wrong;
  int wrong_count = 0;
  for (int16_t index = 0; index < kHanjaCount; ++index) {
    // This inverts the index formula: 94 gives 0xCB 0xA1, and 4887 gives 0xFD 0xFE. The assertion
    // below confirms it before the code is used.
    const uint8_t lead = static_cast<uint8_t>(0xCA + index / 94);
    const uint8_t trail = static_cast<uint8_t>(0xA1 + index % 94);
    ASSERT_EQ(hanja_index(lead, trail), index);
    const uint16_t code = hanja_reading(index);
    const char32_t hanja = hanread_test::ks_code_point(lead, trail);
    const std::string reading = hanread_test::ks_code_in("UTF-8", static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code));
    const auto listed = readings.find(hanja);
    ASSERT_NE(hanja, 0u) << std::hex << "iconv cannot decode 0x" << (lead << 8 | trail);
    ASSERT_FALSE(reading.empty()) << std::hex << "iconv cannot decode reading 0x" << code;
    ASSERT_NE(listed, readings.end()) << std::hex << "no kHangul for U+" << uint32_t{hanja};
    // Mismatches are collected instead of asserted, so one run lists all the wrong readings, while
    // a failed conversion or lookup stops the test at once.
    if (!lists_reading(listed->second, reading)) {
      ++wrong_count;
      wrong << std::hex << "0x" << (lead << 8 | trail) << " (U+" << uint32_t{hanja} << ") reads " << reading
            << ", Unihan lists " << listed->second << "\n";
    }
  }
  EXPECT_EQ(wrong_count, 0) << wrong.str();
}

}  // namespace
