#include "platform/sdl/cell_font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kNameSize = 256;
constexpr int kPathSize = 4096;
constexpr uint32_t kFullCoverage = 255;
constexpr long kSubpixels = 64;  // FreeType's 26.6 fixed point

// The glyph cache: an open-addressed table of characters over one arena of tiles, each
// the coverage of a glyph already placed in its one or two cells, so that drawing is
// one look-up a pixel. A document with more distinct characters than it holds (rare
// Hanja at a large size) empties it and starts again, so memory stays fixed.
constexpr int kGlyphSlotBits = 14;
constexpr uint32_t kGlyphSlots = 1u << kGlyphSlotBits;
constexpr int kMostGlyphs = kGlyphSlots / 4 * 3;
constexpr std::size_t kArenaBytes = std::size_t{8} << 20;
// A unit wider than this (none is) has its glyph in its first two cells.
constexpr int kMostGlyphCells = 2;

struct CachedGlyph {
  uint32_t key;  // the character and its cells (see glyph_key); 0 marks an empty slot
  uint32_t offset;
  // The tile's inked part (right and bottom exclusive; empty for a space): only it
  // needs a look-up a pixel, the rest is paper.
  uint16_t ink_left;
  uint16_t ink_top;
  uint16_t ink_right;
  uint16_t ink_bottom;
};

// A character the font lacks is drawn from the first font of fontconfig's list for the
// pattern (best first) that has it; so many of those stay open.
constexpr int kMostFallbackFaces = 8;

struct FallbackFace {
  int index;  // in the sorted list
  FT_Face face;
};

struct OpenFont {
  FT_Library library;
  FT_Face face;
  int pixels;
  // The pattern as fontconfig filled it in, and its sorted list once a character the
  // face lacks has asked for it.
  FcPattern* pattern;
  FcFontSet* sorted;
  FallbackFace fallbacks[kMostFallbackFaces];
  int fallback_count;
  CellSize cell;
  int baseline;  // pixels from a cell's top
  char family[kNameSize];
  char file[kPathSize];
  int glyph_count;
  std::size_t arena_used;
};

OpenFont font;
CachedGlyph glyphs[kGlyphSlots];
uint8_t arena[kArenaBytes];

void forget_glyphs() {
  std::memset(glyphs, 0, sizeof glyphs);
  font.glyph_count = 0;
  font.arena_used = 0;
}

int rounded_pixels(long subpixels) { return static_cast<int>((subpixels + kSubpixels / 2) / kSubpixels); }

bool names_size(FcPattern* pattern) {
  FcValue value;
  return FcPatternGet(pattern, FC_PIXEL_SIZE, 0, &value) == FcResultMatch ||
         FcPatternGet(pattern, FC_SIZE, 0, &value) == FcResultMatch;
}

// FcInit also parses every file of fontconfig's templates directory, which only a
// listing of the configuration needs: about 2 ms of the window's start. The
// configuration so loaded stays current for the program's life; where it cannot be
// loaded, fontconfig's own start (and its fallback) takes over at the first call.
void load_font_configuration() {
  static bool tried = false;
  if (tried) return;
  tried = true;
  FcConfig* config = FcConfigCreate();
  if (config == nullptr) return;
  if (!FcConfigParseAndLoad(config, nullptr, FcTrue) || !FcConfigSetCurrent(config)) FcConfigDestroy(config);
}

FcPattern* substituted(const FcPattern* asked) {
  FcPattern* pattern = FcPatternDuplicate(asked);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  return pattern;
}

FcPattern* best_match_of_substituted(FcPattern* pattern) {
  FcResult result = FcResultNoMatch;
  return FcFontMatch(nullptr, pattern, &result);
}

FcPattern* best_match(const FcPattern* asked) {
  FcPattern* pattern = substituted(asked);
  FcPattern* match = best_match_of_substituted(pattern);
  FcPatternDestroy(pattern);
  return match;
}

bool has_string(const FcPattern* pattern, const char* object, const FcChar8* text) {
  FcChar8* value = nullptr;
  for (int i = 0; FcPatternGetString(pattern, object, i, &value) == FcResultMatch; ++i) {
    if (FcStrCmpIgnoreCase(value, text) == 0) return true;
  }
  return false;
}

bool same_face(const FcPattern* a, const FcPattern* b) {
  FcChar8* file_a = nullptr;
  FcChar8* file_b = nullptr;
  int index_a = 0;
  int index_b = 0;
  FcPatternGetInteger(a, FC_INDEX, 0, &index_a);
  FcPatternGetInteger(b, FC_INDEX, 0, &index_b);
  return FcPatternGetString(a, FC_FILE, 0, &file_a) == FcResultMatch &&
         FcPatternGetString(b, FC_FILE, 0, &file_b) == FcResultMatch && FcStrCmp(file_a, file_b) == 0 &&
         index_a == index_b;
}

// Whether a family is bound strongly in a pattern fontconfig has substituted: the
// pattern's own families and what they alias, not the fallback appended to them.
bool has_strong_family(const FcPattern* substituted, const FcPattern* other) {
  FcValue value;
  FcValueBinding binding;
  for (int i = 0; FcPatternGetWithBinding(substituted, FC_FAMILY, i, &value, &binding) == FcResultMatch; ++i) {
    if (binding == FcValueBindingStrong && value.type == FcTypeString && has_string(other, FC_FAMILY, value.u.s)) {
      return true;
    }
  }
  return false;
}

// fontconfig always finds some font. The pattern's families found it when the match
// is one of them, or when they led elsewhere than a pattern without families goes (an
// alias such as monospace), or when they stand for where that one goes (sans-serif).
// The second whole match, of the pattern without families, is made only when the match
// is none of them (not for the default pattern where D2Coding is installed).
bool families_found(const FcPattern* asked, const FcPattern* match) {
  FcValue value;
  if (FcPatternGet(asked, FC_FAMILY, 0, &value) != FcResultMatch) return true;
  FcPattern* substituted = FcPatternDuplicate(asked);
  FcConfigSubstitute(nullptr, substituted, FcMatchPattern);
  bool found = has_strong_family(substituted, match);
  if (!found) {
    FcPattern* anonymous = FcPatternDuplicate(asked);
    FcPatternDel(anonymous, FC_FAMILY);
    FcPattern* fallback = best_match(anonymous);
    FcConfigSubstitute(nullptr, anonymous, FcMatchPattern);
    found = fallback == nullptr || !same_face(fallback, match) || has_strong_family(substituted, anonymous);
    if (fallback != nullptr) FcPatternDestroy(fallback);
    FcPatternDestroy(anonymous);
  }
  FcPatternDestroy(substituted);
  return found;
}

void copy_string(const FcPattern* pattern, const char* object, char* out, int size) {
  FcChar8* value = nullptr;
  const char* text = FcPatternGetString(pattern, object, 0, &value) == FcResultMatch
                         ? reinterpret_cast<const char*>(value)
                         : "";
  std::snprintf(out, static_cast<std::size_t>(size), "%s", text);
}

// A scalable font is set to the size; a bitmap font takes its nearest strike.
int set_size(FT_Face face, int pixels) {
  if (FT_IS_SCALABLE(face) || face->num_fixed_sizes == 0) return FT_Set_Pixel_Sizes(face, 0, pixels);
  int nearest = 0;
  for (int i = 1; i < face->num_fixed_sizes; ++i) {
    if (std::abs(face->available_sizes[i].height - pixels) < std::abs(face->available_sizes[nearest].height - pixels)) {
      nearest = i;
    }
  }
  return FT_Select_Size(face, nearest);
}

int load_flags(FT_Face face) { return FT_IS_SCALABLE(face) ? FT_LOAD_NO_BITMAP : FT_LOAD_DEFAULT; }

// The line's ink box (ascent over descent) is centred in the line height.
void measure_cell() {
  const FT_Size_Metrics& metrics = font.face->size->metrics;
  const int ascent = rounded_pixels(metrics.ascender);
  const int descent = rounded_pixels(-metrics.descender);
  const int height = std::max(rounded_pixels(metrics.height), ascent + descent);
  long advance = metrics.max_advance;
  if (FT_Get_Char_Index(font.face, '0') != 0 && FT_Load_Char(font.face, '0', load_flags(font.face)) == 0) {
    advance = font.face->glyph->advance.x;
  }
  font.cell = {std::max(1, rounded_pixels(advance)), std::max(1, height)};
  font.baseline = ascent + (font.cell.height - ascent - descent) / 2;
}

int open_face(const FcPattern* match) {
  copy_string(match, FC_FAMILY, font.family, kNameSize);
  copy_string(match, FC_FILE, font.file, kPathSize);
  int index = 0;
  double pixels = kCellFontDefaultPixels;
  FcPatternGetInteger(match, FC_INDEX, 0, &index);
  FcPatternGetDouble(match, FC_PIXEL_SIZE, 0, &pixels);
  font.pixels = std::max(1, static_cast<int>(pixels + 0.5));
  if (FT_Init_FreeType(&font.library) != 0) return -1;
  if (FT_New_Face(font.library, font.file, index, &font.face) != 0) return -1;
  if (set_size(font.face, font.pixels) != 0) return -1;
  measure_cell();
  return 0;
}

// The face of the sorted list's font number index, opened at the font's size; null
// when it cannot be, or when too many are open.
FT_Face fallback_face(int index) {
  for (int i = 0; i < font.fallback_count; ++i) {
    if (font.fallbacks[i].index == index) return font.fallbacks[i].face;
  }
  if (font.fallback_count == kMostFallbackFaces) return nullptr;
  FcChar8* file = nullptr;
  int face_index = 0;
  const FcPattern* candidate = font.sorted->fonts[index];
  if (FcPatternGetString(candidate, FC_FILE, 0, &file) != FcResultMatch) return nullptr;
  FcPatternGetInteger(candidate, FC_INDEX, 0, &face_index);
  FT_Face face = nullptr;
  if (FT_New_Face(font.library, reinterpret_cast<const char*>(file), face_index, &face) != 0) return nullptr;
  if (set_size(face, font.pixels) != 0) {
    FT_Done_Face(face);
    return nullptr;
  }
  font.fallbacks[font.fallback_count++] = {index, face};
  return face;
}

// The face that draws the character: the font's own, else the best of the others that
// has it, else the font's own (its sign of a missing glyph).
FT_Face face_for(uint32_t character) {
  if (FT_Get_Char_Index(font.face, character) != 0 || font.pattern == nullptr) return font.face;
  if (font.sorted == nullptr) {
    FcResult result = FcResultNoMatch;
    font.sorted = FcFontSort(nullptr, font.pattern, FcTrue, nullptr, &result);
    if (font.sorted == nullptr) return font.face;
  }
  for (int i = 0; i < font.sorted->nfont; ++i) {
    FcCharSet* characters = nullptr;
    if (FcPatternGetCharSet(font.sorted->fonts[i], FC_CHARSET, 0, &characters) != FcResultMatch ||
        !FcCharSetHasChar(characters, character)) {
      continue;
    }
    FT_Face face = fallback_face(i);
    if (face != nullptr && FT_Get_Char_Index(face, character) != 0) return face;
  }
  return font.face;
}

struct Box {
  int left;
  int top;
  int right;
  int bottom;
};

Box intersect(Box a, Box b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

bool is_empty(Box box) { return box.left >= box.right || box.top >= box.bottom; }

uint8_t coverage_at(const FT_Bitmap& bitmap, int x, int y) {
  const uint8_t* row = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * std::abs(bitmap.pitch);
  if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO) return row[x];
  return (row[x / 8] >> (7 - x % 8) & 1) != 0 ? kFullCoverage : 0;
}

// The rendered glyph centred across the tile and on the line's baseline, cut to it;
// returns the part that it inks.
Box place_glyph(const FT_GlyphSlot slot, int width, uint8_t* tile) {
  const int height = font.cell.height;
  std::memset(tile, 0, static_cast<std::size_t>(width) * height);
  const FT_Bitmap& bitmap = slot->bitmap;
  const int x = (width - rounded_pixels(slot->advance.x)) / 2 + slot->bitmap_left;
  const int y = font.baseline - slot->bitmap_top;
  const Box drawn = intersect({x, y, x + static_cast<int>(bitmap.width), y + static_cast<int>(bitmap.rows)},
                              {0, 0, width, height});
  Box ink{width, height, 0, 0};
  for (int ty = drawn.top; ty < drawn.bottom; ++ty) {
    for (int tx = drawn.left; tx < drawn.right; ++tx) {
      const uint8_t level = coverage_at(bitmap, tx - x, ty - y);
      tile[ty * width + tx] = level;
      if (level != 0) ink = {std::min(ink.left, tx), std::min(ink.top, ty), std::max(ink.right, tx + 1), std::max(ink.bottom, ty + 1)};
    }
  }
  return ink;
}

uint32_t glyph_key(uint32_t character, int cells) { return (character << 1 | static_cast<uint32_t>(cells - 1)) + 1; }

uint32_t slot_of(uint32_t key) { return (key * 2654435761u) >> (32 - kGlyphSlotBits); }

// Renders a character into a tile of the cache; null when FreeType cannot.
const CachedGlyph* render_glyph(uint32_t key, uint32_t character, int width) {
  const std::size_t size = static_cast<std::size_t>(width) * font.cell.height;
  FT_Face face = face_for(character);
  if (size > kArenaBytes || FT_Load_Char(face, character, load_flags(face) | FT_LOAD_RENDER) != 0) return nullptr;
  if (font.glyph_count >= kMostGlyphs || font.arena_used + size > kArenaBytes) forget_glyphs();
  uint32_t at = slot_of(key);
  while (glyphs[at].key != 0) at = (at + 1) & (kGlyphSlots - 1);
  uint8_t* tile = arena + font.arena_used;
  const Box ink = place_glyph(face->glyph, width, tile);
  glyphs[at] = {key,
                static_cast<uint32_t>(font.arena_used),
                static_cast<uint16_t>(ink.left),
                static_cast<uint16_t>(ink.top),
                static_cast<uint16_t>(ink.right),
                static_cast<uint16_t>(ink.bottom)};
  font.arena_used += size;
  ++font.glyph_count;
  return &glyphs[at];
}

// The tile of a character over cells, width pixels wide.
const CachedGlyph* tile_of(uint32_t character, int cells, int width) {
  const uint32_t key = glyph_key(character, cells);
  for (uint32_t at = slot_of(key); glyphs[at].key != 0; at = (at + 1) & (kGlyphSlots - 1)) {
    if (glyphs[at].key == key) return &glyphs[at];
  }
  return render_glyph(key, character, width);
}

void fill(const CellCanvas& canvas, Box box, uint32_t pixel) {
  if (is_empty(box)) return;
  for (int y = box.top; y < box.bottom; ++y) {
    uint32_t* row = canvas.pixels + static_cast<std::ptrdiff_t>(y) * canvas.pitch;
    std::fill(row + box.left, row + box.right, pixel);
  }
}

// Every pixel of the tile that lies in box, whose shade is its coverage's alone since
// the background is one colour.
void draw_tile(const CellCanvas& canvas, const CellShades& shades, const uint8_t* tile, int width, int x, int y,
               Box box, uint32_t flip) {
  for (int py = box.top; py < box.bottom; ++py) {
    const uint8_t* coverage = tile + (py - y) * width + (box.left - x);
    uint32_t* row = canvas.pixels + static_cast<std::ptrdiff_t>(py) * canvas.pitch + box.left;
    for (int i = 0; i < box.right - box.left; ++i) row[i] = shades.level[coverage[i] ^ flip];
  }
}

}  // namespace

int cell_font_open(const char* pattern) {
  cell_font_close();
  FcPattern* asked = FcNameParse(reinterpret_cast<const FcChar8*>(pattern));
  if (asked == nullptr) {
    std::fprintf(stderr, "hanread: HANREAD_FONT is not a fontconfig pattern: %s\n", pattern);
    return kCellFontBadPattern;
  }
  if (!names_size(asked)) FcPatternAddDouble(asked, FC_PIXEL_SIZE, kCellFontDefaultPixels);
  load_font_configuration();
  font.pattern = substituted(asked);
  FcPattern* match = best_match_of_substituted(font.pattern);
  int status = -1;
  if (match == nullptr) {
    std::fprintf(stderr, "hanread: fontconfig finds no font at all for HANREAD_FONT=%s\n", pattern);
  } else {
    status = open_face(match);
    if (status != 0) {
      std::fprintf(stderr, "hanread: cannot open the font %s for HANREAD_FONT=%s\n", font.file, pattern);
    } else if (!families_found(asked, match)) {
      std::fprintf(stderr, "hanread: no font matches HANREAD_FONT=%s; using %s (%s)\n", pattern, font.family,
                   font.file);
    }
    FcPatternDestroy(match);
  }
  FcPatternDestroy(asked);
  if (status != 0) cell_font_close();
  return status;
}

void cell_font_close() {
  for (int i = 0; i < font.fallback_count; ++i) FT_Done_Face(font.fallbacks[i].face);
  if (font.sorted != nullptr) FcFontSetDestroy(font.sorted);
  if (font.pattern != nullptr) FcPatternDestroy(font.pattern);
  if (font.face != nullptr) FT_Done_Face(font.face);
  if (font.library != nullptr) FT_Done_FreeType(font.library);
  font = OpenFont{};
  forget_glyphs();
}

const char* cell_font_family() { return font.family; }
const char* cell_font_file() { return font.file; }
CellSize cell_font_cell() { return font.cell; }

CellShades cell_font_shades(uint32_t ink, uint32_t paper) {
  CellShades shades;
  for (uint32_t level = 0; level <= kFullCoverage; ++level) {
    uint32_t pixel = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
      const uint32_t from = paper >> shift & 0xFF;
      const uint32_t to = ink >> shift & 0xFF;
      pixel |= (from * (kFullCoverage - level) + to * level + kFullCoverage / 2) / kFullCoverage << shift;
    }
    shades.level[level] = pixel;
  }
  return shades;
}

void cell_font_draw(const CellCanvas& canvas, const CellShades& shades, int column, int row, CellUnit unit) {
  const CellSize cell = font.cell;
  const int x = canvas.grid_x + column * cell.width;
  const int y = canvas.grid_y + row * cell.height;
  const Box cells = intersect({x, y, x + unit.cells * cell.width, y + cell.height}, {0, 0, canvas.width, canvas.height});
  if (is_empty(cells)) return;
  const uint32_t flip = unit.inverted ? kFullCoverage : 0;
  const int glyph_cells = std::min<int>(unit.cells, kMostGlyphCells);
  const int width = glyph_cells * cell.width;
  fill(canvas, cells, shades.level[flip]);
  if (unit.character == 0 || font.face == nullptr) return;
  const CachedGlyph* glyph = tile_of(unit.character, glyph_cells, width);
  if (glyph == nullptr) return;
  const Box ink = intersect(cells, {x + glyph->ink_left, y + glyph->ink_top, x + glyph->ink_right, y + glyph->ink_bottom});
  if (!is_empty(ink)) draw_tile(canvas, shades, arena + glyph->offset, width, x, y, ink, flip);
}
