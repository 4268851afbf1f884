// Renders a font file as a PNG sheet, for checking the glyphs by eye:
//   font_sheet eng eng6x12.fnt eng.png    16 x 16 glyphs, code 0x00 at the top left
//   font_sheet kor kor10x12.fnt kor.png   94 x 25 syllables, one lead byte a row
//   font_sheet ksx ksx1001.fnt ksx.png    94 x 94 cells of KS X 1001, one lead byte a row
// Ink is black on white; grey lines frame every cell.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "font/font_format.h"

namespace {

// The kind named on the command line picks a SheetLayout, which sets how many bytes are read, how
// the grid is drawn and how large the PNG is. The font is read whole and drawn into an Image in
// memory before the output file is opened, so a font that cannot be read leaves an existing PNG
// untouched. Reading and writing report failure by returning false, which main turns into a
// message and exit status 1.
constexpr int kExitFailure = 1;
constexpr uint8_t kInk = 0;
constexpr uint8_t kPaper = 255;
constexpr uint8_t kFrame = 160;

// draw_sheet indexes the font by these numbers without checking, so file_size must cover
// glyph_count * glyph_height * row_bytes.
struct SheetLayout {
  int glyph_width;
  int glyph_height;
  int row_bytes;
  int glyph_count;
  int columns;
  long file_size;
};

constexpr SheetLayout kEngSheet = {kEngGlyphWidth, kEngGlyphHeight, kEngRowBytes,
                                   kEngGlyphCount, 16, kEngFontSize};
constexpr SheetLayout kKorSheet = {kKorGlyphWidth, kKorGlyphHeight, kKorRowBytes,
                                   kKorGlyphCount, kKsTrailsPerLead, kKorFontSize};
constexpr SheetLayout kKsxSheet = {kKorGlyphWidth, kKorGlyphHeight, kKorRowBytes,
                                   kKsxGlyphCount, kKsTrailsPerLead, kKsxFontSize};

struct Image {
  int width;
  int height;
  std::vector<uint8_t> pixels;  // one grey byte a pixel
};

bool read_font(const char* path, const SheetLayout& layout, std::vector<uint8_t>& font) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    return false;
  }
  font.assign(layout.file_size, 0);
  // A file shorter than the layout asks for counts as a failure.
  const bool complete = std::fread(font.data(), 1, font.size(), file) == font.size();
  std::fclose(file);
  return complete;
}

Image draw_sheet(const SheetLayout& layout, const std::vector<uint8_t>& font) {
  // Rounded up, so that a last row only partly filled still gets its place.
  const int rows = (layout.glyph_count + layout.columns - 1) / layout.columns;
  const int pitch_x = layout.glyph_width + 1;
  const int pitch_y = layout.glyph_height + 1;
  // Each pitch includes the frame line left of or above a cell; the extra 1 closes the right and
  // bottom edges. 16 columns of 6-pixel glyphs give 16 * 7 + 1 = 113 pixels.
  Image image = {layout.columns * pitch_x + 1, rows * pitch_y + 1, {}};
  // Everything starts as frame; the glyph loops overwrite the cells' insides, and what they leave
  // is the grid.
  image.pixels.assign(static_cast<size_t>(image.width) * image.height, kFrame);
  const int glyph_bytes = layout.glyph_height * layout.row_bytes;
  for (int glyph = 0; glyph < layout.glyph_count; ++glyph) {
    const int left = (glyph % layout.columns) * pitch_x + 1;
    const int top = (glyph / layout.columns) * pitch_y + 1;
    const uint8_t* bitmap = &font[static_cast<size_t>(glyph) * glyph_bytes];
    for (int y = 0; y < layout.glyph_height; ++y) {
      for (int x = 0; x < layout.glyph_width; ++x) {
        // The leftmost pixel is a byte's highest bit: x = 9 tests 0x40 in the row's second byte.
        const bool lit = (bitmap[y * layout.row_bytes + x / 8] & (0x80 >> (x % 8))) != 0;
        image.pixels[static_cast<size_t>(top + y) * image.width + left + x] = lit ? kInk : kPaper;
      }
    }
  }
  return image;
}

bool write_png(const char* path, const Image& image) {
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) {
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
  bool written = false;
  // A libpng error jumps back here with a nonzero value, skipping to the cleanup with written
  // still false.
  if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
      png_write_row(png, &image.pixels[static_cast<size_t>(y) * image.width]);
    }
    png_write_end(png, nullptr);
    written = true;
  }
  png_destroy_write_struct(&png, &info);
  // fclose comes first so that the file is closed even after a failed write, and an error in
  // flushing the last bytes counts too.
  return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  const struct {
    const char* kind;
    const SheetLayout* layout;
  } kinds[] = {{"eng", &kEngSheet}, {"kor", &kKorSheet}, {"ksx", &kKsxSheet}};
  const SheetLayout* layout = nullptr;
  for (const auto& kind : kinds) {
    // The argc test guards argv[1]; a wrong count leaves layout null and ends in the usage
    // message.
    if (argc == 4 && std::strcmp(argv[1], kind.kind) == 0) {
      layout = kind.layout;
    }
  }
  if (layout == nullptr) {
    std::fprintf(stderr, "usage: font_sheet eng|kor|ksx FONT_FILE PNG_FILE\n");
    return kExitFailure;
  }
  std::vector<uint8_t> font;
  if (!read_font(argv[2], *layout, font)) {
    std::fprintf(stderr, "font_sheet: %s: cannot read %ld bytes\n", argv[2], layout->file_size);
    return kExitFailure;
  }
  if (!write_png(argv[3], draw_sheet(*layout, font))) {
    std::fprintf(stderr, "font_sheet: %s: cannot write the image\n", argv[3]);
    return kExitFailure;
  }
  return 0;
}
