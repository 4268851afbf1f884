/*
 * Parses sixel, kitty and iTerm2 pictures out of captured terminal output and counts the pixels
 * that differ from a CGA frame. Each public decoder searches from *from, reads the header through
 * read_number, read_parameter or control_value, unpacks the payload and records in well_formed
 * whether the parse held. The iTerm2 decoder fills a KittyImage, so kitty_mismatches serves both
 * kinds. Both counters take the wanted colour from expected_colour. Check well_formed or the size
 * beside the count, since a sixel image of no size has no wrong pixels.
 */
#include "tests/terminal/terminal_decode.h"

#include <png.h>

#include <cstdlib>
#include <initializer_list>

#include "tests/common/cga_pixel.h"

namespace {

constexpr int kSixelBand = 6;
constexpr int kPaletteSize = 256;
constexpr int kRgbaBytes = 4;
constexpr int kPercentStep = 3;  // 255 / 100, rounded up

// Stops on the first character that is not a digit. With no digit there it returns 0 and leaves *i
// alone, so the result does not tell a missing number from a zero.
int read_number(const std::string& text, std::size_t* i) {
  int value = 0;
  while (*i < text.size() && text[*i] >= '0' && text[*i] <= '9') value = value * 10 + (text[(*i)++] - '0');
  return value;
}

// Reads ";n" or ":n" after a parameter; false when the separator is missing.
bool read_parameter(const std::string& text, std::size_t* i, int* value) {
  // Without a separator neither *i nor *value changes, so the caller's default stands.
  if (*i >= text.size() || text[*i] != ';') return false;
  ++*i;
  *value = read_number(text, i);
  return true;
}

// Rounds to the nearest step of 255: 67 percent gives (67 * 255 + 50) / 100 = 171, one off the 170
// (0xAA) it may stand for. That loss is why sixel colours are compared with a tolerance.
uint32_t percent_rgb(int r, int g, int b) {
  const auto channel = [](int percent) { return static_cast<uint32_t>((percent * 255 + 50) / 100); };
  return channel(r) << 16 | channel(g) << 8 | channel(b);
}

bool close_colour(uint32_t a, uint32_t b, int tolerance) {
  for (int shift : {16, 8, 0}) {
    // The channels are made signed before subtracting; unsigned, a smaller a would wrap round to a
    // huge difference.
    const int difference = static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF);
    if (std::abs(difference) > tolerance) return false;
  }
  return true;
}

// Integer division picks the nearest source pixel: in a picture 400 high, y = 398 and y = 399 both
// read frame row 199. The bounds are tested first, so cga_pixel_lit is not asked about places
// beyond the picture.
uint32_t expected_colour(const uint8_t* frame, int picture_width, int picture_height, int x, int y,
                         const DisplayPalette& palette) {
  const bool lit = x < picture_width && y < picture_height &&
                   hanread_test::cga_pixel_lit(frame, x * 640 / picture_width, y * 200 / picture_height);
  return lit ? palette.ink : palette.paper;
}

// One colour introducer: "#n" selects, "#n;2;r;g;b" defines and selects.
bool read_colour(const std::string& text, std::size_t* i, SixelImage* image, int* colour) {
  *colour = read_number(text, i);
  // The number indexes the palette and is stored in the pixels, so one past the table is refused
  // before either use.
  if (*colour >= kPaletteSize) return false;
  int space = 0;
  // No parameter means plain selection: the palette entry keeps the colour it had.
  if (!read_parameter(text, i, &space)) return true;
  int rgb[3] = {};
  if (space != 2 || !read_parameter(text, i, &rgb[0]) || !read_parameter(text, i, &rgb[1]) ||
      !read_parameter(text, i, &rgb[2])) {
    return false;
  }
  image->palette[static_cast<std::size_t>(*colour)] = percent_rgb(rgb[0], rgb[1], rgb[2]);
  return true;
}

// The six low bits of sixel - '?' are six pixels going down, lowest bit on top: 'A' is 65 - 63 =
// 2, so only the second row is painted. *x moves on by repeat even when no bit is set.
bool paint_sixel(char sixel, int repeat, int colour, int band, int* x, SixelImage* image) {
  if (sixel < '?' || sixel > '~') return false;
  for (int n = 0; n < repeat; ++n, ++*x) {
    for (int bit = 0; bit < kSixelBand; ++bit) {
      if (((sixel - '?') >> bit & 1) == 0) continue;
      const int y = band * kSixelBand + bit;
      // Only set bits are held to the declared size, so the last band may reach below the height
      // as long as nothing is painted there.
      if (*x >= image->width || y >= image->height) return false;
      image->pixels[static_cast<std::size_t>(y) * image->width + *x] = colour;
    }
  }
  return true;
}

// The data after the raster attributes, up to ST.
bool read_sixel_data(const std::string& text, std::size_t* i, SixelImage* image) {
  int colour = 0;
  int x = 0;
  int band = 0;
  while (*i < text.size()) {
    const char c = text[(*i)++];
    if (c == '\033') {
      // ESC is good only as the start of ST (ESC \); any other sequence inside the data makes the
      // image malformed.
      const bool terminated = *i < text.size() && text[*i] == '\\';
      ++*i;
      return terminated;
    }
    if (c == '#') {
      if (!read_colour(text, i, image, &colour)) return false;
    } else if (c == '$') {
      // Back to the left edge of the same band, so that another colour can be painted over it.
      x = 0;
    } else if (c == '-') {
      x = 0;
      ++band;
    } else if (c == '!') {
      const int repeat = read_number(text, i);
      if (*i >= text.size() || !paint_sixel(text[(*i)++], repeat, colour, band, &x, image)) return false;
    } else if (!paint_sixel(c, 1, colour, band, &x, image)) {
      return false;
    }
  }
  return false;
}

// The number after key= among fields parted by separator; -1 when absent.
int control_value(const std::string& control, const std::string& key, char separator = ',') {
  // The separator in front of both strings makes the first field match like the others and keeps a
  // key from matching the tail of a longer one. In "a=T,f=100" the field ",f=" is found at 4 of
  // the prefixed text, so the number starts at 4 + 3 - 1 = 6 of control.
  const std::string field = separator + key + "=";
  const std::size_t at = (separator + control).find(field);
  if (at == std::string::npos) return -1;
  std::size_t i = at + field.size() - 1;
  return read_number(control, &i);
}

// Gathers six bits a digit and emits a byte whenever eight are there. "TQ==" gives 19 and 16,
// twelve bits: the first eight are 0x4D ('M') and the last four are dropped.
std::string base64_decode(const std::string& text) {
  std::string out;
  int bits = 0;
  uint32_t value = 0;
  for (char c : text) {
    int digit = -1;
    if (c >= 'A' && c <= 'Z') digit = c - 'A';
    else if (c >= 'a' && c <= 'z') digit = c - 'a' + 26;
    else if (c >= '0' && c <= '9') digit = c - '0' + 52;
    else if (c == '+') digit = 62;
    else if (c == '/') digit = 63;
    // Padding and anything else outside the alphabet adds no bits.
    if (digit < 0) continue;
    value = value << 6 | static_cast<uint32_t>(digit);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>(value >> bits & 0xFF);
    }
  }
  return out;
}

constexpr int kKittyPng = 100;

// Replaces the PNG in image.pixels by its RGBA pixels.
bool decode_png(KittyImage* image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&png, image->pixels.data(), image->pixels.size()) == 0) return false;
  png.format = PNG_FORMAT_RGBA;
  // The size depends on the format, so it is taken after format is set: 640 x 200 RGBA needs
  // 512,000 bytes.
  std::string pixels(PNG_IMAGE_SIZE(png), '\0');
  const bool read = png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr) != 0;
  image->width = static_cast<int>(png.width);
  image->height = static_cast<int>(png.height);
  image->pixels = pixels;
  png_image_free(&png);
  return read;
}

}  // namespace

SixelImage decode_sixel(const std::string& text, std::size_t* from) {
  SixelImage image;
  std::size_t i = text.find("\033P", *from);
  if (i == std::string::npos) return image;
  // P1;P2q: P2 = 1 leaves unpainted pixels showing what was there.
  std::size_t parameter = i + 2;
  read_number(text, &parameter);
  int background = 0;
  // P1 is read only to step over it; without P2 the background counts as not kept.
  image.keeps_background = read_parameter(text, &parameter, &background) && background == 1;
  i = text.find('q', i);
  if (i == std::string::npos) return image;
  ++i;
  int aspect_numerator = 0;
  int aspect_denominator = 0;
  bool attributes = i < text.size() && text[i] == '"';
  if (attributes) {
    ++i;
    aspect_numerator = read_number(text, &i);
    attributes = read_parameter(text, &i, &aspect_denominator) && read_parameter(text, &i, &image.width) &&
                 read_parameter(text, &i, &image.height);
  }
  image.palette.assign(kPaletteSize, 0);
  // Needs the size from the raster attributes. If they were missing the array is empty, and the
  // first painted pixel fails the bounds test in paint_sixel.
  image.pixels.assign(static_cast<std::size_t>(image.width) * image.height, -1);
  // Square pixels: the picture keeps its shape on every terminal.
  const bool square = aspect_numerator == 1 && aspect_denominator == 1;
  // read_sixel_data stands first so that it runs, and moves i past the data, even when the
  // attributes are bad.
  image.well_formed = read_sixel_data(text, &i, &image) && attributes && square;
  *from = i;
  return image;
}

KittyImage decode_kitty(const std::string& text, std::size_t* from) {
  KittyImage image;
  bool first = true;
  for (std::size_t at = text.find("\033_G", *from); at != std::string::npos; at = text.find("\033_G", at)) {
    const std::size_t end = text.find("\033\\", at);
    // An unclosed chunk leaves *from where it was and well_formed false.
    if (end == std::string::npos) return image;
    const std::string body = text.substr(at + 3, end - at - 3);
    at = end + 2;
    const std::size_t semicolon = body.find(';');
    const std::string control = body.substr(0, semicolon);
    // Other commands (a=d, deleting images) may come first.
    if (first && control.find("a=T") == std::string::npos) continue;
    if (first) {
      // Only the first chunk describes the image. A PNG needs no s or v: they read as -1 here
      // until decode_png puts in the real size.
      image.format = control_value(control, "f");
      image.width = control_value(control, "s");
      image.height = control_value(control, "v");
      image.columns = control_value(control, "c");
      image.rows = control_value(control, "r");
      first = false;
    }
    // Each chunk is base64 of its own.
    if (semicolon != std::string::npos) {
      image.payload_bytes += body.size() - semicolon - 1;
      image.pixels += base64_decode(body.substr(semicolon + 1));
    }
    // The chunk with m=0 ends the image, and only then is the gathered PNG whole enough to decode.
    if (control_value(control, "m") == 0) {
      image.well_formed = image.format != kKittyPng || decode_png(&image);
      *from = at;
      return image;
    }
  }
  return image;
}

int sixel_mismatches(const SixelImage& image, const uint8_t* frame, int picture_width, int picture_height,
                     const DisplayPalette& palette) {
  int wrong = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const int colour = image.pixels[static_cast<std::size_t>(y) * image.width + x];
      const uint32_t want = expected_colour(frame, picture_width, picture_height, x, y, palette);
      if (colour < 0) {
        // An unpainted pixel is right only where paper is wanted and the image lets the background
        // show.
        if (!image.keeps_background || want != palette.paper) ++wrong;
      } else if (!close_colour(image.palette[static_cast<std::size_t>(colour)], want, kPercentStep)) {
        ++wrong;
      }
    }
  }
  return wrong;
}

int kitty_mismatches(const KittyImage& image, const uint8_t* frame, const DisplayPalette& palette) {
  // A wrong size gives -1 rather than a count, so a test that expects 0 fails and the loop below
  // cannot read past the pixels.
  if (image.width != 640 || image.height != 200 ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * kRgbaBytes) {
    return -1;
  }
  int wrong = 0;
  const auto* pixel = reinterpret_cast<const uint8_t*>(image.pixels.data());
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x, pixel += kRgbaBytes) {
      const uint32_t colour = static_cast<uint32_t>(pixel[0]) << 16 | pixel[1] << 8 | pixel[2];
      // No tolerance here: PNG keeps RGB exactly. The alpha byte is not compared.
      if (colour != expected_colour(frame, image.width, image.height, x, y, palette)) ++wrong;
    }
  }
  return wrong;
}

Iterm2Image decode_iterm2(const std::string& text, std::size_t* from) {
  Iterm2Image found;
  const std::string start = "\033]1337;File=";
  const std::size_t at = text.find(start, *from);
  if (at == std::string::npos) return found;
  const std::size_t colon = text.find(':', at);
  const std::size_t bell = text.find('\a', at);
  if (colon == std::string::npos || bell == std::string::npos || bell < colon) return found;
  const std::string arguments = text.substr(at + start.size(), colon - at - start.size());
  // A missing size reads as -1 and turns into the largest size_t, which no decoded length equals,
  // so the image is then not well formed.
  found.declared_bytes = static_cast<std::size_t>(control_value(arguments, "size", ';'));
  found.inline_shown = control_value(arguments, "inline", ';') == 1;
  found.stretched = control_value(arguments, "preserveAspectRatio", ';') == 0;
  KittyImage& image = found.image;
  image.format = kKittyPng;
  image.columns = control_value(arguments, "width", ';');
  image.rows = control_value(arguments, "height", ';');
  image.payload_bytes = bell - colon - 1;
  image.pixels = base64_decode(text.substr(colon + 1, image.payload_bytes));
  const std::size_t png_bytes = image.pixels.size();
  image.well_formed = png_bytes == found.declared_bytes && decode_png(&image);
  *from = bell + 1;
  return found;
}
