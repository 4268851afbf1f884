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

struct BdfGlyph {
  int encoding;
  int width;
  int height;
  int y_offset;  // of the bottom row, from the baseline
  std::vector<const char*> rows;  // hexadecimal
};

struct BdfFont {
  const char* registry;
  const char* encoding;
  int width;
  int ascent;
  int descent;
  std::vector<BdfGlyph> glyphs;
};

// A small bitmap font in the text form that FreeType reads like the system's fonts.
std::string write_bdf(const std::string& path, const BdfFont& font) {
  std::ofstream file(path);
  file << "STARTFONT 2.1\nFONT -test-fixed-medium-r-normal--" << font.ascent + font.descent
       << "-0-75-75-c-" << font.width * 10 << "-" << font.registry << "-" << font.encoding << "\n"
       << "SIZE " << font.ascent + font.descent << " 75 75\n"
       << "FONTBOUNDINGBOX " << font.width << " " << font.ascent + font.descent << " 0 " << -font.descent << "\n"
       << "STARTPROPERTIES 5\nAVERAGE_WIDTH " << font.width * 10 << "\nFONT_ASCENT " << font.ascent
       << "\nFONT_DESCENT " << font.descent << "\nCHARSET_REGISTRY \"" << font.registry
       << "\"\nCHARSET_ENCODING \"" << font.encoding << "\"\nENDPROPERTIES\n"
       << "CHARS " << font.glyphs.size() << "\n";
  for (const BdfGlyph& glyph : font.glyphs) {
    file << "STARTCHAR g" << glyph.encoding << "\nENCODING " << glyph.encoding << "\nSWIDTH 500 0\nDWIDTH "
         << font.width << " 0\nBBX " << glyph.width << " " << glyph.height << " 0 " << glyph.y_offset
         << "\nBITMAP\n";
    for (const char* row : glyph.rows) {
      file << row << "\n";
    }
    file << "ENDCHAR\n";
  }
  file << "ENDFONT\n";
  return path;
}

class FontGenerator : public ::testing::Test {
 protected:
  void SetUp() override {
    out_dir = ::testing::TempDir() + "make_fonts_XXXXXX";
    ASSERT_NE(mkdtemp(out_dir.data()), nullptr);
  }
  void TearDown() override {
    for (const char* name : {"eng6x12.fnt", "kor10x12.fnt", "eng.bdf", "kor.bdf"}) {
      std::remove((out_dir + "/" + name).c_str());
    }
    rmdir(out_dir.c_str());
  }
  std::string out_dir;
};

// 'A' three rows high on the baseline; a 10x10 box for 가.
const BdfGlyph kSmallA = {'A', 5, 3, 0, {"F8", "88", "F8"}};
const BdfGlyph kBoxGa = {0x3021, 10, 10, -2,
                         {"FFC0", "8040", "8040", "8040", "8040", "8040", "8040", "8040", "8040", "FFC0"}};
const BdfFont kEngSource = {"ISO10646", "1", 6, 10, 2, {kSmallA}};
const BdfFont kKorSource = {"KSC5601.1987", "0", 10, 8, 2, {kBoxGa}};

// Glyphs sit on the source's baseline, the 10-row Korean cell in the middle of the 12
// rows; whatever the source lacks stays blank and is named.
TEST_F(FontGenerator, PlacesGlyphsAndNamesTheMissingOnes) {
  const GeneratorRun run = run_generator(write_bdf(out_dir + "/eng.bdf", kEngSource),
                                         write_bdf(out_dir + "/kor.bdf", kKorSource), out_dir);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_THAT(run.output, ::testing::HasSubstr("no glyph for code 0x01 (U+263A)"));
  EXPECT_THAT(run.output, ::testing::HasSubstr("no glyph for syllable 0xB0A2"));
  EXPECT_THAT(run.output, ::testing::Not(::testing::HasSubstr("(U+0041)")));
  EXPECT_THAT(run.output, ::testing::Not(::testing::HasSubstr("syllable 0xB0A1")));
  std::vector<uint8_t> eng = read_file(out_dir + "/eng6x12.fnt");
  std::vector<uint8_t> kor = read_file(out_dir + "/kor10x12.fnt");
  ASSERT_EQ(eng.size(), 3072u);
  ASSERT_EQ(kor.size(), 56400u);
  const std::vector<uint8_t> a(eng.begin() + 'A' * 12, eng.begin() + 'A' * 12 + 12);
  EXPECT_THAT(a, ::testing::ElementsAre(0, 0, 0, 0, 0, 0, 0, 0xF8, 0x88, 0xF8, 0, 0));
  const std::vector<uint8_t> ga(kor.begin(), kor.begin() + 24);
  EXPECT_THAT(ga, ::testing::ElementsAre(0, 0, 0xFF, 0xC0, 0x80, 0x40, 0x80, 0x40, 0x80, 0x40, 0x80, 0x40,
                                         0x80, 0x40, 0x80, 0x40, 0x80, 0x40, 0x80, 0x40, 0xFF, 0xC0, 0, 0));
  eng.erase(eng.begin() + 'A' * 12, eng.begin() + 'A' * 12 + 12);
  kor.erase(kor.begin(), kor.begin() + 24);
  EXPECT_TRUE(blank(eng.data(), static_cast<int>(eng.size())));
  EXPECT_TRUE(blank(kor.data(), static_cast<int>(kor.size())));
}

struct BadSourceCase {
  const char* what;
  std::string eng_source;
  std::string kor_source;
  std::string named;  // the file the message must name
};

// A missing or wrong source font stops the build with a message naming the file, and
// no font file is written.
TEST_F(FontGenerator, RefusesMissingOrWrongSizedSources) {
  const std::string eng = HANREAD_ENG_FONT_SOURCE;
  const std::string kor = HANREAD_KOR_FONT_SOURCE;
  const std::string missing = out_dir + "/missing.pcf.gz";
  const std::string too_tall = "/usr/share/fonts/X11/misc/6x13.pcf.gz";
  const std::string too_short = "/usr/share/fonts/X11/misc/6x10.pcf.gz";
  BdfFont overhanging = kEngSource;
  overhanging.glyphs = {{'_', 6, 1, -3, {"FC"}}};  // below the 2-row descent
  BdfFont upper_half_codes = kKorSource;  // 0xB0A1 where the font numbers it 0x3021
  upper_half_codes.glyphs = {kBoxGa};
  upper_half_codes.glyphs[0].encoding = 0xB0A1;
  const std::string overhanging_path = write_bdf(out_dir + "/eng.bdf", overhanging);
  const std::string upper_half_path = write_bdf(out_dir + "/kor.bdf", upper_half_codes);
  const BadSourceCase cases[] = {
      {"missing single-byte source", missing, kor, missing},
      {"missing Korean source", eng, missing, missing},
      {"6x13 single-byte source", too_tall, kor, too_tall},
      {"6x10 single-byte source", too_short, kor, too_short},
      {"Unicode font as Korean source", eng, eng, eng},
      {"glyph below the cell", overhanging_path, kor, overhanging_path},
      {"syllables under other codes", eng, upper_half_path, upper_half_path},
  };
  for (const BadSourceCase& c : cases) {
    SCOPED_TRACE(c.what);
    const GeneratorRun run = run_generator(c.eng_source, c.kor_source, out_dir);
    EXPECT_NE(run.status, 0);
    EXPECT_THAT(run.output, ::testing::HasSubstr(c.named));
    EXPECT_FALSE(exists(out_dir + "/eng6x12.fnt"));
    EXPECT_FALSE(exists(out_dir + "/kor10x12.fnt"));
  }
}

}  // namespace
