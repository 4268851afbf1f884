// The font files that the build makes, and the generator's refusal of wrong sources.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "font/font_format.h"
#include "font/cp437.h"
#include "tests/common/ks_text.h"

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
    ksx = read_file(std::string(HANREAD_BIN_DIR) + "/ksx1001.fnt");
  }
  static const uint8_t* eng_glyph_of(int code) { return &eng[code * kEngGlyphBytes]; }
  static const uint8_t* kor_glyph_of(int lead, int trail) {
    return &kor[ks_syllable_index(lead, trail) * kKorGlyphBytes];
  }
  // Cells in code order from 0xA1A1, 94 a lead byte.
  static const uint8_t* ksx_glyph_of(int lead, int trail) {
    return &ksx[((lead - 0xA1) * 94 + (trail - 0xA1)) * kKorGlyphBytes];
  }
  static std::vector<uint8_t> eng;
  static std::vector<uint8_t> kor;
  static std::vector<uint8_t> ksx;
};
std::vector<uint8_t> BuiltFonts::eng;
std::vector<uint8_t> BuiltFonts::kor;
std::vector<uint8_t> BuiltFonts::ksx;

TEST_F(BuiltFonts, HaveTheirFormatSizes) {
  EXPECT_EQ(eng.size(), 3072u);
  EXPECT_EQ(kor.size(), 56400u);
  EXPECT_EQ(ksx.size(), 212064u);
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
  ASSERT_EQ(ksx.size(), 212064u);
  for (std::size_t i = 1; i < ksx.size(); i += kKorRowBytes) {
    ASSERT_EQ(ksx[i] & 0x3F, 0) << "byte " << i;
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

// The KS X 1001 font draws its syllables exactly as kor10x12.fnt does, keeps the rows
// above and below every glyph blank, and leaves the cells that the code does not
// assign (as the system's EUC-KR converter tells them) empty.
TEST_F(BuiltFonts, KsxFontHoldsTheSyllablesAndOnlyAssignedCells) {
  ASSERT_EQ(kor.size(), 56400u);
  ASSERT_EQ(ksx.size(), 212064u);
  EXPECT_TRUE(std::equal(kor.begin(), kor.end(), ksx_glyph_of(0xB0, 0xA1)));
  int assigned = 0;
  int inked = 0;
  for (int lead = 0xA1; lead <= 0xFE; ++lead) {
    for (int trail = 0xA1; trail <= 0xFE; ++trail) {
      const bool is_assigned =
          hanread_test::ks_code_point(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail)) != 0;
      const uint8_t* glyph = ksx_glyph_of(lead, trail);
      assigned += is_assigned;
      inked += !blank(glyph, kKorGlyphBytes);
      ASSERT_TRUE(blank(glyph, kKorRowBytes)) << std::hex << lead << trail << " top row";
      ASSERT_TRUE(blank(glyph + (kKorGlyphHeight - 1) * kKorRowBytes, kKorRowBytes)) << std::hex << lead << trail;
      if (!is_assigned) {
        ASSERT_TRUE(blank(glyph, kKorGlyphBytes)) << std::hex << lead << trail << " is not a KS X 1001 code";
      }
    }
  }
  EXPECT_GE(assigned, 2350 + 4888 + 986);
  // Every assigned code has ink but the ideographic space and those the source lacks.
  EXPECT_GE(inked, assigned - 4);
}

// The Unicode character's KS X 1001 code, through the system's EUC-KR converter.
std::vector<uint8_t> euc_kr_of(const char* utf8) {
  std::string code;
  if (!hanread_test::convert_text(utf8, "UTF-8", "EUC-KR", &code)) return {};
  return {code.begin(), code.end()};
}

// The source font's own glyph of a code, through FreeType, in our 10x12 cell: its
// 10-row cell centred, the glyph on its baseline.
std::vector<uint8_t> source_glyph(FT_Face face, int lead, int trail) {
  std::vector<uint8_t> glyph(kKorGlyphBytes, 0);
  const FT_UInt index = FT_Get_Char_Index(face, static_cast<FT_ULong>((lead & 0x7F) << 8 | (trail & 0x7F)));
  if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) return glyph;
  const FT_GlyphSlot slot = face->glyph;
  const int source_top = static_cast<int>(face->size->metrics.ascender >> 6) - slot->bitmap_top;
  constexpr int kCentringRow = 1;
  for (unsigned row = 0; row < slot->bitmap.rows; ++row) {
    for (unsigned column = 0; column < slot->bitmap.width; ++column) {
      if ((slot->bitmap.buffer[row * slot->bitmap.pitch + column / 8] & (0x80 >> (column % 8))) == 0) continue;
      const int x = slot->bitmap_left + static_cast<int>(column);
      const int y = kCentringRow + source_top + static_cast<int>(row);
      if (x < 0 || x >= kKorGlyphWidth || y < 0 || y >= kKorGlyphHeight) return {};
      glyph[y * kKorRowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
  }
  return glyph;
}

// Symbols of every kind that a novel or a table uses, and two Hanja, each the very
// glyph of the Baekmuk source.
TEST_F(BuiltFonts, KsxGlyphsAreTheSourceGlyphsOfTheirCharacters) {
  ASSERT_EQ(ksx.size(), 212064u);
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face = nullptr;
  ASSERT_EQ(FT_New_Face(library, HANREAD_KOR_FONT_SOURCE, 0, &face), 0);
  ASSERT_EQ(FT_Select_Size(face, 0), 0);
  if (face->charmap == nullptr) FT_Set_Charmap(face, face->charmaps[0]);
  const char* const characters[] = {"“", "”", "‘", "’", "…", "·", "「", "」", "『", "』", "※", "○", "●", "→",
                                    "①", "㈜", "℃", "ㄱ", "ㅋ", "ㅏ", "ㅠ", "─", "┼", "α", "А", "ぁ", "ア", "漢", "字"};
  for (const char* character : characters) {
    SCOPED_TRACE(character);
    const std::vector<uint8_t> code = euc_kr_of(character);
    ASSERT_EQ(code.size(), 2u);
    const std::vector<uint8_t> expected = source_glyph(face, code[0], code[1]);
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(kKorGlyphBytes)) << "the source glyph fits the cell";
    EXPECT_FALSE(blank(expected.data(), kKorGlyphBytes));
    const uint8_t* glyph = ksx_glyph_of(code[0], code[1]);
    EXPECT_EQ(std::vector<uint8_t>(glyph, glyph + kKorGlyphBytes), expected);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

// The code page table agrees with the system's own CP437 converter wherever that one
// has printable characters (it keeps 0x00-0x1F and 0x7F as control codes).
TEST(Cp437Table, AgreesWithTheSystemConverter) {
  for (int code = 0x20; code <= 0xFF; ++code) {
    if (code == 0x7F) {
      continue;
    }
    std::string utf32;
    ASSERT_TRUE(hanread_test::convert_text(std::string(1, static_cast<char>(code)), "IBM437", "UTF-32LE", &utf32))
        << std::hex << "code 0x" << code;
    EXPECT_EQ(cp437_to_unicode[code], hanread_test::utf32le_character(utf32)) << std::hex << "code 0x" << code;
  }
}

struct GeneratorRun {
  int status;
  std::string output;
};

GeneratorRun run_generator(const std::string& eng_source, const std::string& kor_source,
                           const std::string& out_dir) {
  const std::string command = std::string(HANREAD_MAKE_FONTS) + " '" + eng_source + "' '" + out_dir +
                              "/eng6x12.fnt' '" + kor_source + "' '" + out_dir + "/kor10x12.fnt' '" + out_dir +
                              "/ksx1001.fnt' 2>&1";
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
    for (const char* name : {"eng6x12.fnt", "kor10x12.fnt", "ksx1001.fnt", "eng.bdf", "kor.bdf"}) {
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
  // A missing symbol is named; a cell that KS X 1001 leaves empty is not.
  EXPECT_THAT(run.output, ::testing::HasSubstr("no glyph for code 0xA1A4 (U+00B7)"));
  EXPECT_THAT(run.output, ::testing::Not(::testing::HasSubstr("0xA2E9")));
  EXPECT_THAT(run.output, ::testing::Not(::testing::HasSubstr("0xC9A1")));
  std::vector<uint8_t> eng = read_file(out_dir + "/eng6x12.fnt");
  std::vector<uint8_t> kor = read_file(out_dir + "/kor10x12.fnt");
  std::vector<uint8_t> ksx = read_file(out_dir + "/ksx1001.fnt");
  ASSERT_EQ(eng.size(), 3072u);
  ASSERT_EQ(kor.size(), 56400u);
  ASSERT_EQ(ksx.size(), 212064u);
  // 가 in its KS X 1001 cell too, the Hangul rows beginning at lead 0xB0.
  const auto ksx_ga = ksx.begin() + (0xB0 - 0xA1) * 94 * 24;
  EXPECT_TRUE(std::equal(kor.begin(), kor.begin() + 24, ksx_ga));
  ksx.erase(ksx_ga, ksx_ga + 24);
  EXPECT_TRUE(blank(ksx.data(), static_cast<int>(ksx.size())));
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
    EXPECT_FALSE(exists(out_dir + "/ksx1001.fnt"));
  }
}

}  // namespace
