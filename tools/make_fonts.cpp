// Builds eng6x12.fnt, kor10x12.fnt and ksx1001.fnt from the system's bitmap fonts:
//   make_fonts ENG_SOURCE ENG_OUT KOR_SOURCE KOR_OUT KSX_OUT
// ENG_SOURCE is a Unicode-encoded 6x12 font, drawn through code page 437; KOR_SOURCE a
// KS C 5601-encoded 10x10 font, whose glyphs are centred in the 10x12 cell. KSX_OUT
// holds every cell of KS X 1001 drawn from KOR_SOURCE, and KOR_OUT is its Hangul rows,
// so the syllables of both files are the same. A code that the source lacks stays blank
// and is reported; a cell that KS X 1001 leaves empty stays blank. A missing source, or
// one of another size, ends the program with status 1 and no output, so the build
// cannot ship empty fonts.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BDF_H
#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "font/font_format.h"
#include "font/cp437.h"
#include "font/ks_character.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kDoubleByteFlag = 0x80;

struct Cell {
  int width;
  int height;
  int row_bytes;
};

constexpr Cell kEngCell = {kEngGlyphWidth, kEngGlyphHeight, kEngRowBytes};
constexpr Cell kKorCell = {kKorGlyphWidth, kKorGlyphHeight, kKorRowBytes};

// The source fonts' own cells, the sizes the glyph files are drawn for.
constexpr int kEngSourceHeight = 12;
constexpr int kKorSourceHeight = 10;

[[noreturn]] void fail(const std::string& file, const std::string& what) {
  std::fprintf(stderr, "make_fonts: %s: %s\n", file.c_str(), what.c_str());
  std::exit(kExitFailure);
}

std::string hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

struct Source {
  std::string path;
  FT_Face face;
  int top_padding;  // rows above the source's own cell, to centre it in ours
  int ascent;
  int found;
};

// Opens a bitmap font and selects its strike of the cell's width and the given height;
// a font without it is not the font we expect.
Source open_source(FT_Library library, const std::string& path, const Cell& cell,
                   int source_height, const char* charset_registry) {
  Source source = {path, nullptr, 0, 0, 0};
  if (FT_New_Face(library, path.c_str(), 0, &source.face) != 0) {
    fail(path, "cannot open the font");
  }
  const char* encoding = nullptr;
  const char* registry = nullptr;
  if (FT_Get_BDF_Charset_ID(source.face, &encoding, &registry) != 0 ||
      std::strcmp(registry, charset_registry) != 0) {
    fail(path, std::string("is not a ") + charset_registry + " bitmap font");
  }
  int strike = -1;
  for (int i = 0; i < source.face->num_fixed_sizes; ++i) {
    const FT_Bitmap_Size& size = source.face->available_sizes[i];
    if (size.width == cell.width && size.height == source_height) {
      strike = i;
    }
  }
  if (strike < 0) {
    fail(path, "has no " + std::to_string(cell.width) + "x" + std::to_string(source_height) +
                   " strike");
  }
  if (FT_Select_Size(source.face, strike) != 0) {
    fail(path, "cannot select its strike");
  }
  source.top_padding = (cell.height - source_height) / 2;
  source.ascent = static_cast<int>(source.face->size->metrics.ascender >> 6);
  // PCF fonts in a legacy charset carry one charmap that maps their own codes.
  if (source.face->charmap == nullptr && source.face->num_charmaps > 0) {
    FT_Set_Charmap(source.face, source.face->charmaps[0]);
  }
  return source;
}

void set_pixel(uint8_t* glyph, const Cell& cell, int x, int y) {
  glyph[y * cell.row_bytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
}

// Draws the source glyph of char_code into the cell on the source's baseline. Returns
// false when the source has no glyph for it.
bool draw_glyph(Source& source, FT_ULong char_code, const Cell& cell, uint8_t* glyph,
                const std::string& name) {
  const FT_UInt index = FT_Get_Char_Index(source.face, char_code);
  if (index == 0) {
    return false;
  }
  if (FT_Load_Glyph(source.face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) {
    fail(source.path, "cannot render the glyph of " + name);
  }
  const FT_GlyphSlot slot = source.face->glyph;
  const FT_Bitmap& bitmap = slot->bitmap;
  if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO) {
    fail(source.path, "the glyph of " + name + " is not a one-bit bitmap");
  }
  const int top = source.top_padding + source.ascent - slot->bitmap_top;
  for (unsigned row = 0; row < bitmap.rows; ++row) {
    const unsigned char* source_row = bitmap.buffer + static_cast<long>(row) * bitmap.pitch;
    for (unsigned column = 0; column < bitmap.width; ++column) {
      if ((source_row[column / 8] & (0x80 >> (column % 8))) == 0) {
        continue;
      }
      const int x = slot->bitmap_left + static_cast<int>(column);
      const int y = top + static_cast<int>(row);
      if (x < 0 || x >= cell.width || y < 0 || y >= cell.height) {
        fail(source.path, "the glyph of " + name + " does not fit the " +
                              std::to_string(cell.width) + "x" + std::to_string(cell.height) +
                              " cell");
      }
      set_pixel(glyph, cell, x, y);
    }
  }
  ++source.found;
  return true;
}

// A font that yields not one glyph is in an encoding we do not expect; otherwise each
// glyph it lacks is named.
void report_missing(const Source& source, const std::vector<std::string>& missing) {
  if (source.found == 0) {
    fail(source.path, "has none of the glyphs asked for");
  }
  for (const std::string& name : missing) {
    std::fprintf(stderr, "make_fonts: %s has no glyph for %s; it stays blank\n",
                 source.path.c_str(), name.c_str());
  }
}

std::vector<uint8_t> make_eng_font(FT_Library library, const std::string& path) {
  Source source = open_source(library, path, kEngCell, kEngSourceHeight, "ISO10646");
  std::vector<uint8_t> font(kEngFontSize, 0);
  std::vector<std::string> missing;
  for (int code = 0; code < kEngGlyphCount; ++code) {
    const char32_t character = cp437_to_unicode[code];
    if (character == kCp437Blank) {
      continue;
    }
    const std::string name = "code 0x" + hex(code, 2) + " (U+" + hex(character, 4) + ")";
    if (!draw_glyph(source, character, kEngCell, &font[code * kEngGlyphBytes], name)) {
      missing.push_back(name);
    }
  }
  report_missing(source, missing);
  FT_Done_Face(source.face);
  return font;
}

std::string ks_code_name(unsigned lead, unsigned trail, char32_t character) {
  const int16_t index = ks_syllable_index(static_cast<int16_t>(lead), static_cast<int16_t>(trail));
  const bool syllable = index >= 0 && index < kKorGlyphCount;
  return std::string(syllable ? "syllable" : "code") + " 0x" + hex(lead << 8 | trail, 4) + " (U+" +
         hex(character, 4) + ")";
}

std::vector<uint8_t> make_ksx_font(FT_Library library, const std::string& path) {
  Source source = open_source(library, path, kKorCell, kKorSourceHeight, "KSC5601.1987");
  const iconv_t converter = iconv_open("UTF-32LE", "EUC-KR");
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    fail(path, "cannot convert from EUC-KR to tell the empty cells");
  }
  std::vector<uint8_t> font(kKsxFontSize, 0);
  std::vector<std::string> missing;
  for (int cell = 0; cell < kKsxGlyphCount; ++cell) {
    const uint16_t code = ks_code_at(kKsFirstLead, cell);
    const unsigned lead = code >> 8;
    const unsigned trail = code & 0xFF;
    const char32_t character = ks_code_character(converter, static_cast<uint8_t>(lead), static_cast<uint8_t>(trail));
    if (character == 0) {
      continue;
    }
    // The X font numbers KS C 5601 by its 7-bit rows and columns (0x3021 for 0xB0A1).
    const FT_ULong char_code = (lead - kDoubleByteFlag) << 8 | (trail - kDoubleByteFlag);
    const std::string name = ks_code_name(lead, trail, character);
    if (!draw_glyph(source, char_code, kKorCell, &font[cell * kKorGlyphBytes], name)) {
      missing.push_back(name);
    }
  }
  iconv_close(converter);
  report_missing(source, missing);
  FT_Done_Face(source.face);
  return font;
}

// kor10x12.fnt: the 2,350 Hangul syllables, rows 0xB0..0xC8 of KS X 1001.
std::vector<uint8_t> hangul_rows(const std::vector<uint8_t>& ksx) {
  const auto first = ksx.begin() + ksx_cell_index(kHangulFirstLead, kKsFirstTrail) * kKorGlyphBytes;
  return {first, first + kKorFontSize};
}

// Writes beside the target and renames, so a failed run leaves no partial font.
void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  const std::string temporary = path + ".tmp";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) {
    fail(temporary, "cannot create the file");
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (std::fclose(file) != 0 || !written) {
    std::remove(temporary.c_str());
    fail(temporary, "cannot write the file");
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    fail(path, "cannot replace the file");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: make_fonts ENG_SOURCE ENG_OUT KOR_SOURCE KOR_OUT KSX_OUT\n");
    return kExitFailure;
  }
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) {
    std::fprintf(stderr, "make_fonts: cannot start FreeType\n");
    return kExitFailure;
  }
  const std::vector<uint8_t> eng = make_eng_font(library, argv[1]);
  const std::vector<uint8_t> ksx = make_ksx_font(library, argv[3]);
  write_file(argv[2], eng);
  write_file(argv[4], hangul_rows(ksx));
  write_file(argv[5], ksx);
  FT_Done_FreeType(library);
  return 0;
}
