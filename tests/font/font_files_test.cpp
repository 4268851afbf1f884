// The font files that the build makes, and the generator's refusal of wrong sources.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "font/font_format.h"
#include "tools/cp437.h"

namespace {

std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

bool blank(const uint8_t* glyph, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    if (glyph[i] != 0) {
      return false;
    }
  }
  return true;
}

class BuiltFonts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    eng = read_file(std::string(HANREAD_BIN_DIR) + "/eng6x12.fnt");
    kor = read_file(std::string(HANREAD_BIN_DIR) + "/kor10x12.fnt");
  }
  static const uint8_t* eng_glyph_of(int code) { return &eng[code * kEngGlyphBytes]; }
  static const uint8_t* kor_glyph_of(int lead, int trail) {
    return &kor[ks_syllable_index(lead, trail) * kKorGlyphBytes];
  }
  static std::vector<uint8_t> eng;
  static std::vector<uint8_t> kor;
};
std::vector<uint8_t> BuiltFonts::eng;
std::vector<uint8_t> BuiltFonts::kor;

TEST_F(BuiltFonts, HaveTheirFormatSizes) {
  EXPECT_EQ(eng.size(), 3072u);
  EXPECT_EQ(kor.size(), 56400u);
}

TEST_F(BuiltFonts, KnownGlyphsAreDrawnOrBlank) {
  ASSERT_EQ(eng.size(), 3072u);
  ASSERT_EQ(kor.size(), 56400u);
  EXPECT_FALSE(blank(eng_glyph_of('A'), kEngGlyphBytes));
  EXPECT_FALSE(blank(eng_glyph_of(0x01), kEngGlyphBytes));  // the smiling face
  EXPECT_FALSE(blank(eng_glyph_of(0xC4), kEngGlyphBytes));  // box drawing
  EXPECT_TRUE(blank(eng_glyph_of(0x00), kEngGlyphBytes));
  EXPECT_TRUE(blank(eng_glyph_of(' '), kEngGlyphBytes));
  EXPECT_FALSE(blank(kor_glyph_of(0xB0, 0xA1), kKorGlyphBytes));  // 가
  EXPECT_FALSE(blank(kor_glyph_of(0xC8, 0xFE), kKorGlyphBytes));  // 힝
}

// Box-drawing and block glyphs fill the cell to its edges, so that they join up.
TEST_F(BuiltFonts, BlocksAndLinesReachTheCellEdges) {
  ASSERT_EQ(eng.size(), 3072u);
  const uint8_t kAllSixColumns = 0xFC;
  const uint8_t* full_block = eng_glyph_of(0xDB);
  const uint8_t* vertical = eng_glyph_of(0xB3);
  for (int row = 0; row < kEngGlyphHeight; ++row) {
    EXPECT_EQ(full_block[row], kAllSixColumns) << "row " << row;
    EXPECT_NE(vertical[row], 0) << "row " << row;
  }
  bool horizontal_line = false;
  for (int row = 0; row < kEngGlyphHeight; ++row) {
    horizontal_line = horizontal_line || eng_glyph_of(0xC4)[row] == kAllSixColumns;
  }
  EXPECT_TRUE(horizontal_line);
}

// Pixels beyond the glyph width are never drawn, so the generator leaves them clear.
TEST_F(BuiltFonts, SpareBitsAreClear) {
  ASSERT_EQ(eng.size(), 3072u);
  ASSERT_EQ(kor.size(), 56400u);
  for (std::size_t i = 0; i < eng.size(); ++i) {
    ASSERT_EQ(eng[i] & 0x03, 0) << "byte " << i;
  }
  for (std::size_t i = 1; i < kor.size(); i += kKorRowBytes) {
    ASSERT_EQ(kor[i] & 0x3F, 0) << "byte " << i;
  }
}

// The 10-row syllables sit in the middle of the 12-row cell, so the top and bottom
// rows stay blank and every syllable has ink.
TEST_F(BuiltFonts, SyllablesAreCentredVertically) {
  ASSERT_EQ(kor.size(), 56400u);
  for (int k = 0; k < kKorGlyphCount; ++k) {
    const uint8_t* glyph = &kor[k * kKorGlyphBytes];
    ASSERT_TRUE(blank(glyph, kKorRowBytes)) << "syllable " << k << " top row";
    ASSERT_TRUE(blank(glyph + (kKorGlyphHeight - 1) * kKorRowBytes, kKorRowBytes))
        << "syllable " << k << " bottom row";
    ASSERT_FALSE(blank(glyph, kKorGlyphBytes)) << "syllable " << k;
  }
}

// The code page table agrees with the system's own CP437 converter wherever that one
// has printable characters (it keeps 0x00-0x1F and 0x7F as control codes).
TEST(Cp437Table, AgreesWithTheSystemConverter) {
  iconv_t converter = iconv_open("UTF-32LE", "IBM437");
  ASSERT_NE(converter, reinterpret_cast<iconv_t>(-1));
  for (int code = 0x20; code <= 0xFF; ++code) {
    if (code == 0x7F) {
      continue;
    }
    char in = static_cast<char>(code);
    uint8_t out[4] = {};
    char* in_cursor = &in;
    char* out_cursor = reinterpret_cast<char*>(out);
    std::size_t in_left = 1;
    std::size_t out_left = sizeof out;
    ASSERT_NE(iconv(converter, &in_cursor, &in_left, &out_cursor, &out_left), static_cast<std::size_t>(-1));
    const char32_t expected = out[0] | out[1] << 8 | out[2] << 16 | static_cast<char32_t>(out[3]) << 24;
    EXPECT_EQ(cp437_to_unicode[code], expected) << std::hex << "code 0x" << code;
  }
  iconv_close(converter);
}

struct GeneratorRun {
  int status;
  std::string output;
};

GeneratorRun run_generator(const std::string& eng_source, const std::string& kor_source,
                           const std::string& out_dir) {
  const std::string command = std::string(HANREAD_MAKE_FONTS) + " '" + eng_source + "' '" + out_dir +
                              "/eng6x12.fnt' '" + kor_source + "' '" + out_dir + "/kor10x12.fnt' 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  GeneratorRun run = {-1, ""};
  if (pipe == nullptr) {
    return run;
  }
  char chunk[256];
  while (std::fgets(chunk, sizeof chunk, pipe) != nullptr) {
    run.output += chunk;
  }
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

bool exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

struct BadSourceCase {
  const char* what;
  std::string eng_source;
  std::string kor_source;
  std::string named;  // the file the message must name
};

// A missing or wrong source font stops the build with a message naming the file, and
// no font file is written.
TEST(FontGenerator, RefusesMissingOrWrongSizedSources) {
  std::string out_dir = ::testing::TempDir() + "make_fonts_XXXXXX";
  ASSERT_NE(mkdtemp(out_dir.data()), nullptr);
  const std::string eng = HANREAD_ENG_FONT_SOURCE;
  const std::string kor = HANREAD_KOR_FONT_SOURCE;
  const std::string missing = out_dir + "/missing.pcf.gz";
  const std::string too_tall = "/usr/share/fonts/X11/misc/6x13.pcf.gz";
  const BadSourceCase cases[] = {
      {"missing single-byte source", missing, kor, missing},
      {"missing Korean source", eng, missing, missing},
      {"6x13 single-byte source", too_tall, kor, too_tall},
      {"Unicode font as Korean source", eng, eng, eng},
  };
  for (const BadSourceCase& c : cases) {
    SCOPED_TRACE(c.what);
    const GeneratorRun run = run_generator(c.eng_source, c.kor_source, out_dir);
    EXPECT_NE(run.status, 0);
    EXPECT_THAT(run.output, ::testing::HasSubstr(c.named));
    EXPECT_FALSE(exists(out_dir + "/eng6x12.fnt"));
    EXPECT_FALSE(exists(out_dir + "/kor10x12.fnt"));
  }
  rmdir(out_dir.c_str());
}

}  // namespace
