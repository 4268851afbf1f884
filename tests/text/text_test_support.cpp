/*
 * Builds two fonts whose glyphs spell their own codes in pixels, and decodes the frame buffer back
 * into text by reading those pixels. use_recognisable_fonts must run before a page is drawn, since
 * read_screen can decode no other glyphs. While decoding, the reader paints each recognised glyph
 * into an expected picture, and comparing that picture with the whole screen at the end exposes
 * stray or missing pixels. The remaining code supplies input and references: exact-size buffers,
 * seeded random documents and a layout walk that draws nothing.
 */
#include "text_test_support.h"

#include <cstring>
#include <random>

#include "font/font.h"
#include "platform/frame_buffer.h"
#include "screen/blit.h"
#include "screen/screen.h"
#include "tests/common/cga_pixel.h"
#include "text/render.h"

namespace {

constexpr int kSyllableCount = kKorGlyphCount;
constexpr int kTrailsPerLead = kKsTrailsPerLead;

// Glyph rows: row 0 and the last row fully lit, row 1 and 2 the code, the bits that are
// never drawn set so that drawing them shows up as stray pixels.
void make_eng_glyph(uint8_t* glyph, int code) {
  std::memset(glyph, 0x03, kEngGlyphBytes);
  glyph[0] = 0xFF;
  // The low six bits of the code go in row 1 and the upper two in columns 3 and 4 of row 2. Code
  // 0x41 gives 0x07 and 0x8B, which read_line decodes as 1 | 1 << 6 = 65.
  glyph[1] = static_cast<uint8_t>(((code & 0x3F) << 2) | 0x03);
  // Column 0 of row 2 is lit here and dark in the Hangul glyphs, which is how read_line tells the
  // two fonts apart.
  glyph[2] = static_cast<uint8_t>(0x80 | (((code >> 6) & 0x03) << 3) | 0x03);
  glyph[kEngGlyphBytes - 1] = 0xFF;
}

// Row 1 holds the low ten bits of index and row 2 the two above them, so an index must stay below
// 4096. Index 1500 is 476 + 1024: row 1 becomes 0x77 0x3F and row 2 starts with 0x20.
void make_kor_glyph(uint8_t* glyph, int index) {
  for (int row = 0; row < kKorGlyphHeight; ++row) {
    glyph[2 * row] = 0;
    glyph[2 * row + 1] = 0x3F;
  }
  glyph[0] = 0xFF;
  glyph[1] = 0xFF;
  glyph[2] = static_cast<uint8_t>((index & 0x3FF) >> 2);
  glyph[3] = static_cast<uint8_t>(((index & 0x03) << 6) | 0x3F);
  glyph[4] = static_cast<uint8_t>(((index >> 10) & 0x03) << 5);
  glyph[5] = 0x40 | 0x3F;
  glyph[kKorGlyphBytes - 2] = 0xFF;
  glyph[kKorGlyphBytes - 1] = 0xFF;
}

bool eng_pixel(int code, int column, int row) {
  return (eng_font[kEngGlyphBytes * code + row] >> (7 - column)) & 1;
}

bool kor_pixel(int index, int column, int row) {
  const uint8_t* bytes = kor_font + kKorGlyphBytes * index + 2 * row;
  return column < 8 ? (bytes[0] >> (7 - column)) & 1 : (bytes[1] >> (15 - column)) & 1;
}

struct Picture {
  bool lit[kScreenHeight][kScreenWidth];
};

// Shared by all the lines of one screen: expected gathers their glyphs, and clean turns false at a
// decoded index that has no glyph.
struct Reader {
  Picture expected;
  bool clean = true;
};

bool glyph_pixel(bool two_byte, int code, int column, int row) {
  return two_byte ? kor_pixel(code, column, row) : eng_pixel(code, column, row);
}

// Compares the box at (x, y) with the glyph, scaled as the build draws it, and paints
// the glyph into the picture the screen should show.
void take_glyph(Reader* reader, int x, int y, bool two_byte, int code) {
  // This step only paints; read_screen compares once every line is decoded. At scale 2, screen
  // columns 4 and 5 of the box both come from glyph column 2.
  const int scale = kLayout.glyph_scale;
  const int width = two_byte ? kLayout.two_byte_box_width : kLayout.single_byte_box_width;
  for (int row = 0; row < kLayout.cell_height && y + row < kScreenHeight; ++row) {
    for (int column = 0; column < width && x + column < kScreenWidth; ++column) {
      const bool lit = glyph_pixel(two_byte, code, column / scale, row / scale);
      reader->expected.lit[y + row][x + column] = lit;
    }
  }
}

// Looks at one screen pixel per glyph pixel, the top left of its scaled block. Positions off the
// screen count as dark, so a glyph cut by an edge may decode to another code.
int sample(int x, int y, int column, int row) {
  const int scale = kLayout.glyph_scale;
  const int px = x + column * scale;
  const int py = y + row * scale;
  return px < kScreenWidth && py < kScreenHeight && screen_pixel(px, py) ? 1 : 0;
}

int read_bits(int x, int y, int row, int first_column, int count) {
  int value = 0;
  for (int column = first_column; column < first_column + count; ++column) {
    value = value << 1 | sample(x, y, column, row);
  }
  return value;
}

bool band_is_dark(int x, int y) {
  for (int row = y; row < y + kLayout.cell_height && row < kScreenHeight; ++row) {
    for (int column = x; column < kScreenWidth; ++column) {
      if (screen_pixel(column, row)) {
        return false;
      }
    }
  }
  return true;
}

std::string read_line(Reader* reader, int x0, int y) {
  std::string line;
  for (int x = x0; x < kScreenWidth;) {
    if (!screen_pixel(x, y)) {
      // A glyph's row 0 is fully lit, so a dark pixel here is either the line's end or a blank
      // cell. Only something lit further right makes it a cell, hence blank cells at the end of a
      // line are not reported.
      if (band_is_dark(x, y)) {
        break;
      }
      line += kBlankCell;
      x += kLayout.two_byte_advance;
      continue;
    }
    if (sample(x, y, 0, 2)) {
      const int code = read_bits(x, y, 1, 0, 6) | read_bits(x, y, 2, 3, 2) << 6;
      take_glyph(reader, x, y, false, code);
      line += static_cast<char>(code);
      x += kLayout.single_byte_advance;
    } else {
      const int index = read_bits(x, y, 1, 0, 10) | read_bits(x, y, 2, 1, 2) << 10;
      // Twelve bits can hold more values than there are glyphs, and kor_pixel would read past the
      // font with such an index.
      if (index >= kSyllableCount) {
        reader->clean = false;
        break;
      }
      take_glyph(reader, x, y, true, index);
      // Glyphs are in code order, so index 0 gives B0 A1 and index 1 gives B0 A2.
      line += static_cast<char>(0xB0 + index / kTrailsPerLead);
      line += static_cast<char>(0xA1 + index % kTrailsPerLead);
      x += kLayout.two_byte_advance;
    }
  }
  return line;
}

}  // namespace

bool loop_frame_shows_page(const HeapText& window, int16_t* used) {
  static uint8_t shown[kFrameBufferSize];
  std::memcpy(shown, frame_buffer, sizeof shown);
  std::memset(frame_buffer, 0, sizeof frame_buffer);
  *used = render_page(0, 0, kPageHeight, window.begin(), window.end());
  // The comparison takes in the whole buffer, so bytes that belong to no visible row must match as
  // well.
  const bool same = std::memcmp(shown, frame_buffer, sizeof shown) == 0;
  std::memcpy(frame_buffer, shown, sizeof shown);
  return same;
}

bool screen_pixel(int x, int y) { return hanread_test::cga_pixel_lit(frame_buffer, x, y); }

HeapText heap_text(std::string_view document) {
  // The extra byte is the terminating NUL. NULs inside the document are kept, because size and not
  // the first NUL marks the end.
  HeapText text{std::unique_ptr<uint8_t[]>(new uint8_t[document.size() + 1]), document.size()};
  std::memcpy(text.bytes.get(), document.data(), document.size());
  text.bytes[document.size()] = 0;
  return text;
}

std::string repeat(std::string_view piece, int times) {
  std::string result;
  for (int i = 0; i < times; ++i) {
    result += piece;
  }
  return result;
}

void use_screen() {
  if (screen_geometry.width == 0) {
    screen_init();
  }
}

void use_recognisable_fonts() {
  use_screen();
  static uint8_t* eng = nullptr;
  static uint8_t* kor = nullptr;
  // The glyphs are built on the first call and kept for the whole run, but the font pointers are
  // set on every call, so a test that changed them does not affect the next one.
  if (eng == nullptr) {
    eng = new uint8_t[kEngFontSize];
    for (int code = 0; code < 256; ++code) {
      make_eng_glyph(eng + kEngGlyphBytes * code, code);
    }
    kor = new uint8_t[kKorFontSize];
    for (int index = 0; index < kSyllableCount; ++index) {
      make_kor_glyph(kor + kKorGlyphBytes * index, index);
    }
  }
  eng_font = eng;
  kor_font = kor;
  kor_row_bytes = 2;
#if !HANREAD_NATIVE_SIZE
  // With null pointers scale_glyph_2x is used only for its result, the number of bytes the scaled
  // glyph needs.
  static uint8_t* eng_scratch = new uint8_t[scale_glyph_2x(kEngGlyphWidth, kEngGlyphHeight, nullptr, nullptr)];
  static uint8_t* kor_scratch = new uint8_t[scale_glyph_2x(kKorGlyphWidth, kKorGlyphHeight, nullptr, nullptr)];
  eng_scaled_glyph = eng_scratch;
  kor_scaled_glyph = kor_scratch;
#endif
}

ScreenText read_screen(int16_t x0) {
  auto reader = std::make_unique<Reader>();
  std::memset(&reader->expected, 0, sizeof reader->expected);
  ScreenText text{{}, true};
  for (int line = 0; line < kLinesPerPage; ++line) {
    text.lines.push_back(read_line(reader.get(), x0, line * kLayout.line_pitch));
  }
  while (!text.lines.empty() && text.lines.back().empty()) {
    text.lines.pop_back();
  }
  // Must follow the reading of all lines, as each one adds its glyphs to expected. The rows below
  // the last line are compared too, and have to be dark.
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      if (screen_pixel(x, y) != reader->expected.lit[y][x]) {
        text.clean = false;
      }
    }
  }
  text.clean = text.clean && reader->clean;
  return text;
}

std::vector<LaidOutLine> lay_out(const uint8_t* text, const uint8_t* end, int16_t x0) {
  std::vector<LaidOutLine> lines(1);
  LayoutPen pen = layout_pen(x0);
  for (const uint8_t* p = text;;) {
    const LayoutStep step = layout_step(&pen, p, end);
    if (step.effect == UnitEffect::kEnd) {
      return lines;
    }
    // The new line is opened before the unit is stored, so a wrapped unit lands on the line it
    // wrapped to. A break stores nothing: "ab\n" gives "ab" and an empty second line.
    if (step.effect == UnitEffect::kLineBreak || step.effect == UnitEffect::kWrappedCell) {
      lines.emplace_back();
    }
    if (step.effect == UnitEffect::kCell || step.effect == UnitEffect::kWrappedCell) {
      lines.back().units.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(step.size));
      lines.back().cell_x.push_back(step.cell_x);
    }
    p = step.next;
  }
}

namespace {

char random_byte(std::mt19937& rng, int low, int high) {
  return static_cast<char>(std::uniform_int_distribution<int>(low, high)(rng));
}

// Appends at least one byte whichever kind is drawn, so the loop in random_document ends.
// Neighbouring pieces can combine: a lone CR followed by a lone LF becomes one CR LF.
void append_piece(std::mt19937& rng, std::string* document, int nul_rarity) {
  std::uniform_int_distribution<int> kind(0, 11);
  switch (kind(rng)) {
    case 0: *document += "\r\n"; break;
    case 1: *document += '\n'; break;
    case 2: *document += '\r'; break;
    case 3:  // Hangul syllable
      *document += random_byte(rng, 0xB0, 0xC8);
      *document += random_byte(rng, 0xA1, 0xFE);
      break;
    case 4:  // Hanja
      *document += random_byte(rng, 0xCA, 0xFD);
      *document += random_byte(rng, 0xA1, 0xFE);
      break;
    case 5:  // symbol
      *document += random_byte(rng, 0xA1, 0xAF);
      *document += random_byte(rng, 0xA1, 0xFE);
      break;
    // The ASCII byte after it keeps the high byte from pairing with the start of the next piece.
    case 6:  // a high byte standing alone
      *document += random_byte(rng, 0x80, 0xFF);
      *document += random_byte(rng, 0x20, 0x7E);
      break;
    case 7:  // three high bytes: a pair, then one alone
      for (int i = 0; i < 3; ++i) *document += random_byte(rng, 0x80, 0xFF);
      *document += random_byte(rng, 0x20, 0x7E);
      break;
    case 8: {  // a long paragraph without a break
      // As syllables, 1500 units are 3000 bytes, more than the 2,000-byte windows of the property
      // tests, so a window can lie wholly inside a paragraph.
      const int length = std::uniform_int_distribution<int>(100, 1500)(rng);
      const bool syllables = rng() % 2 == 0;
      for (int i = 0; i < length; ++i) {
        if (syllables) {
          *document += random_byte(rng, 0xB0, 0xC8);
          *document += random_byte(rng, 0xA1, 0xFE);
        } else {
          *document += random_byte(rng, 0x21, 0x7E);
        }
      }
      break;
    }
    case 9:
      // Kind 9 comes up once in 12 pieces, so a rarity of 40 means about one NUL in 480 pieces.
      // The test for 0 must come first, because the distribution's range would otherwise be 0 to
      // -1.
      if (nul_rarity > 0 && std::uniform_int_distribution<int>(0, nul_rarity - 1)(rng) == 0) {
        *document += '\0';
        break;
      }
      [[fallthrough]];
    default: {  // a few words of ASCII, control bytes included
      const int length = std::uniform_int_distribution<int>(1, 40)(rng);
      for (int i = 0; i < length; ++i) {
        *document += rng() % 16 == 0 ? random_byte(rng, 0x01, 0x1F) : random_byte(rng, 0x20, 0x7E);
      }
      break;
    }
  }
}

}  // namespace

std::string random_document(uint32_t seed, std::size_t size, int nul_rarity) {
  std::mt19937 rng(seed);
  std::string document;
  while (document.size() < size) {
    append_piece(rng, &document, nul_rarity);
  }
  // Cutting to the exact size can split the last piece, leaving a lead byte without its trail
  // right before the end.
  document.resize(size);
  return document;
}
