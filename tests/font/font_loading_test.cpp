// Loading the font files: short, long and missing files, and the scratch bitmaps of
// the double-size build.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "font/font.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/settings.h"
#include "screen/blit.h"
#include "screen/screen.h"

namespace {

std::vector<uint8_t> pattern(std::size_t size) {
  std::vector<uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    // Values run 1, 8, 15 and so on, wrapping at 256, and repeat only after 256 bytes, so data
    // copied from a slightly wrong offset does not match. A zero does occur, first at index 73,
    // where 73 * 7 + 1 = 512.
    bytes[i] = static_cast<uint8_t>(i * 7 + 1);
  }
  return bytes;
}

// A size of zero counts as all zero, which the exact and overlong files rely on when no tail is
// left to check.
bool all_zero(const uint8_t* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    if (bytes[i] != 0) {
      return false;
    }
  }
  return true;
}

class FontLoading : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = ::testing::TempDir() + "font_loading_XXXXXX";
    // mkdtemp replaces the X characters in place, so the path is complete only after this call.
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    // The slash at the end lets path_of simply append a name, and makes path_of("") the directory
    // itself.
    directory = name + "/";
  }
  void TearDown() override {
    // Some tests have already freed their fonts, so these calls must also work with nothing
    // loaded.
    free_ksx_font();
    free_kor_font();
    free_eng_font();
    settings.symbols = SymbolGlyphs::kBlank;
    settings.hanja = HanjaGlyphs::kReading;
    std::remove((directory + kEngFontFileName).c_str());
    std::remove((directory + kKorFontFileName).c_str());
    std::remove((directory + kKsxFontFileName).c_str());
    // A directory can be removed only when empty, so the font files go first. Removing a file that
    // a test never wrote just fails, and the result is ignored.
    std::remove(directory.c_str());
  }
  std::string path_of(const char* name) const { return directory + name; }
  // Returns the path so that a call can be nested in a loader's argument. Opening with "wb"
  // truncates an earlier file of the same name, and empty input still creates an empty file.
  std::string write(const char* name, const std::vector<uint8_t>& bytes) const {
    const std::string path = path_of(name);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr);
    // An empty vector may hold no buffer at all, which fwrite must not be given.
    if (!bytes.empty()) {
      EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    }
    std::fclose(file);
    return path;
  }
  std::string directory;
};

struct SizeCase {
  const char* name;
  std::size_t file_size;
};

// A short file fills what it has and leaves the rest blank; a long one is cut at the
// font's size.
TEST_F(FontLoading, FontBufferHoldsTheFileUpToTheFontSize) {
  const SizeCase cases[] = {
      {kEngFontFileName, 100}, {kEngFontFileName, 4000}, {kEngFontFileName, 3072},
      {kKorFontFileName, 1000}, {kKorFontFileName, 60000}, {kKorFontFileName, 56400},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " of " + std::to_string(c.file_size) + " bytes");
    const std::vector<uint8_t> bytes = pattern(c.file_size);
    const std::string path = write(c.name, bytes);
    // The conversion to std::string compares the characters of the names, not their pointers.
    const bool eng = std::string(c.name) == kEngFontFileName;
    const int32_t font_size = eng ? kEngFontSize : kKorFontSize;
    EXPECT_EQ(eng ? load_eng_font(path.c_str()) : load_kor_font(path.c_str()), 0);
    const uint8_t* font = eng ? eng_font : kor_font;
    ASSERT_NE(font, nullptr);
    // With a 100-byte file and a 3072-byte font, 100 bytes must match and the other 2972 be zero.
    // With 4000 bytes, the first 3072 must match and no tail remains.
    const std::size_t filled = std::min<std::size_t>(c.file_size, font_size);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + filled, font));
    EXPECT_TRUE(all_zero(font + filled, font_size - filled));
    eng ? free_eng_font() : free_kor_font();
  }
}

TEST_F(FontLoading, MissingKoreanFontSaysErrorAndDrawsBlankGlyphs) {
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(load_kor_font(path_of(kKorFontFileName).c_str()), 0);
  // Text still held by the console would be missing from the capture, so the flush comes before
  // the capture is read.
  console_flush();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "error");
  EXPECT_EQ(kor_row_bytes, 2);
  ASSERT_NE(kor_glyph(0xB0, 0xA1), nullptr);
  EXPECT_TRUE(all_zero(kor_font, kKorFontSize));
}

TEST_F(FontLoading, FreeingReleasesEveryBuffer) {
  load_eng_font(write(kEngFontFileName, pattern(kEngFontSize)).c_str());
  load_kor_font(write(kKorFontFileName, pattern(kKorFontSize)).c_str());
  EXPECT_EQ(free_kor_font(), 0);
  EXPECT_EQ(free_eng_font(), 0);
  EXPECT_EQ(eng_font, nullptr);
  EXPECT_EQ(kor_font, nullptr);
#if !HANREAD_NATIVE_SIZE
  EXPECT_EQ(eng_scaled_glyph, nullptr);
  EXPECT_EQ(kor_scaled_glyph, nullptr);
#endif
}

struct KsxCase {
  const char* what;
  long file_size;  // -1: no file
  SymbolGlyphs symbols;
  HanjaGlyphs hanja;
  bool warned;  // and both settings back at their defaults
};

// The KS X 1001 font is read only for a setting that draws from it, and only whole; a
// file that cannot serve gives one warning naming it and the default glyphs.
TEST_F(FontLoading, KsxFontIsReadWholeOrTheGlyphSettingsFallBack) {
  const KsxCase cases[] = {
      {"symbols drawn", kKsxFontSize, SymbolGlyphs::kDrawn, HanjaGlyphs::kReading, false},
      {"Hanja as glyphs", kKsxFontSize, SymbolGlyphs::kBlank, HanjaGlyphs::kGlyph, false},
      {"missing", -1, SymbolGlyphs::kDrawn, HanjaGlyphs::kGlyph, true},
      {"short", kKsxFontSize - 1, SymbolGlyphs::kBlank, HanjaGlyphs::kGlyph, true},
      {"long", kKsxFontSize + 1, SymbolGlyphs::kDrawn, HanjaGlyphs::kReading, true},
      {"empty", 0, SymbolGlyphs::kDrawn, HanjaGlyphs::kGlyph, true},
      {"not wanted", kKsxFontSize, SymbolGlyphs::kBlank, HanjaGlyphs::kReading, false},
      {"not wanted, missing", -1, SymbolGlyphs::kBlank, HanjaGlyphs::kReading, false},
  };
  for (const KsxCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = path_of(kKsxFontFileName);
    // Clears the file of the previous round, without which the cases with no file would find one.
    std::remove(path.c_str());
    // The -1 marker becomes 0 before the cast, since as an unsigned size it would be enormous.
    const std::vector<uint8_t> bytes = pattern(c.file_size < 0 ? 0 : static_cast<std::size_t>(c.file_size));
    if (c.file_size >= 0) write(kKsxFontFileName, bytes);
    // Both settings must be in place before the load, which decides from them whether to read the
    // file. Setting them each round also undoes an earlier fallback.
    settings.symbols = c.symbols;
    settings.hanja = c.hanja;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(load_ksx_font(path.c_str()), 0);
    const std::string warning = ::testing::internal::GetCapturedStderr();
    const bool wanted = c.symbols == SymbolGlyphs::kDrawn || c.hanja == HanjaGlyphs::kGlyph;
    if (c.warned) {
      // The pattern must match the whole text and allows a newline only at its end, so a second
      // warning line would fail.
      EXPECT_THAT(warning, ::testing::MatchesRegex("[^\n]*: [^\n]*" + path + "[^\n]*fall back to blank and reading\n"));
      EXPECT_EQ(settings.symbols, SymbolGlyphs::kBlank);
      EXPECT_EQ(settings.hanja, HanjaGlyphs::kReading);
      EXPECT_EQ(ksx_font, nullptr);
    } else {
      EXPECT_EQ(warning, "");
      EXPECT_EQ(settings.symbols, c.symbols);
      EXPECT_EQ(settings.hanja, c.hanja);
      // For the unwanted cases the pointer must stay null even when a whole file is there.
      ASSERT_EQ(ksx_font != nullptr, wanted);
      if (wanted) {
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), ksx_font));
      }
    }
    EXPECT_EQ(free_ksx_font(), 0);
    EXPECT_EQ(ksx_font, nullptr);
  }
}

TEST_F(FontLoading, KsxFontThatIsADirectoryFallsBack) {
  const std::string path = path_of(kKsxFontFileName);
  // On Linux, opening a directory for reading can succeed and only the read fails, so this differs
  // from a missing file.
  ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
  settings.symbols = SymbolGlyphs::kDrawn;
  ::testing::internal::CaptureStderr();
  load_ksx_font(path.c_str());
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), ::testing::HasSubstr(path));
  EXPECT_EQ(settings.symbols, SymbolGlyphs::kBlank);
  rmdir(path.c_str());
}

#if !HANREAD_NATIVE_SIZE
// Each scratch bitmap holds one glyph doubled; the sanitizer build catches one too small.
TEST_F(FontLoading, ScratchBitmapsHoldADoubledGlyph) {
  std::vector<uint8_t> lit(kKorFontSize, 0xFF);
  load_eng_font(write(kEngFontFileName, lit).c_str());
  load_kor_font(write(kKorFontFileName, lit).c_str());
  ASSERT_NE(eng_scaled_glyph, nullptr);
  ASSERT_NE(kor_scaled_glyph, nullptr);
  // Doubling 6x12 gives 12x24 pixels at 2 bytes a row, 48 bytes with the last at index 47.
  // Doubling 10x12 gives 20x24 at 3 bytes a row, 72 bytes with the last at 71.
  EXPECT_EQ(scale_glyph_2x(6, 12, eng_glyph('A'), eng_scaled_glyph), 0);
  EXPECT_EQ(scale_glyph_2x(10, 12, kor_glyph(0xB0, 0xA1), kor_scaled_glyph), 0);
  EXPECT_EQ(eng_scaled_glyph[47], 0xF0);  // last row: pixels 8 to 11 of 12
  EXPECT_EQ(kor_scaled_glyph[71], 0xF0);  // last row: pixels 16 to 19 of 20
}
#endif

// Stands in for the screen so that the child can show it went back to text mode.
int start_display() { return 0; }
void note_text_mode() { std::fputs("[text mode]\n", stderr); }
void present_nothing(const uint8_t*) {}
uint16_t no_key() { return 0x011B; }
void no_status(const char*) {}
const DisplayBackend kNotingBackend = {"noting",       start_display, start_display, note_text_mode,
                                       present_nothing, no_key,       no_status};

void load_eng_font_in_graphics_mode(const std::string& path) {
  display_use_backend(&kNotingBackend);
  set_video_mode(VIDEO_GRAPHICS);
  load_eng_font(path.c_str());
  // Reached only if the loader returns; this text and the exit code 0 then both fail the test's
  // expectations.
  std::fputs("carried on\n", stderr);
  std::exit(0);
}

using FontLoadingDeathTest = FontLoading;

// Without the single-byte font nothing can be shown: back to text mode, say which file,
// and fail.
TEST_F(FontLoadingDeathTest, UnreadableSingleByteFontEndsTheProgramInTextMode) {
  const std::string missing = path_of(kEngFontFileName);
  // The anchors make the text-mode note come first and the message last, with nothing after it.
  EXPECT_EXIT(load_eng_font_in_graphics_mode(missing), ::testing::ExitedWithCode(1),
              "^\\[text mode\\]\n.*: cannot open the font file " + missing + "\n$");
  const std::string directory_path = path_of("");
  EXPECT_EXIT(load_eng_font_in_graphics_mode(directory_path), ::testing::ExitedWithCode(1),
              "^\\[text mode\\]\n.*: cannot open the font file " + directory_path + "\n$");
}

}  // namespace
