// Loading the font files whole, and finding a glyph by its code.
#include "font/font.h"

#include <cstdio>
#include <cstdlib>

#include "font/hanja.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/dos_file.h"
#include "platform/settings.h"
#include "screen/blit.h"
#include "screen/screen.h"
#include "support/wide_placeholder.h"

uint8_t* eng_font = nullptr;
uint8_t* kor_font = nullptr;
uint16_t kor_row_bytes = 0;
uint8_t* ksx_font = nullptr;

#if !HANREAD_NATIVE_SIZE
uint8_t* eng_scaled_glyph = nullptr;
uint8_t* kor_scaled_glyph = nullptr;
#endif

namespace {

constexpr int kNoFontExitStatus = 1;
constexpr int16_t kIdeographicSpaceCell = ksx_cell_index(0xA1, 0xA1);

// Without its fonts the viewer can show nothing: give the screen back and say why.
[[noreturn]] void end_without_font(const char* reason, const char* path) {
  set_video_mode(VIDEO_TEXT);
  console_flush();
  std::fprintf(stderr, "%s: %s %s\n", build_variant::kProgramName, reason, display_printable_text(path).c_str());
  std::exit(kNoFontExitStatus);
}

// Zeroed, so that a short file or a missing Korean font leaves blank glyphs rather
// than whatever the memory held.
uint8_t* allocate_zeroed(std::size_t size, const char* path) {
  auto* buffer = static_cast<uint8_t*>(std::calloc(size, 1));
  if (buffer == nullptr) {
    end_without_font("not enough memory for the font file", path);
  }
  return buffer;
}

// The size of an open font file, left ready to be read from its start; -1 when it
// cannot be measured.
int64_t measured_size(DosFile* file) {
  const int64_t size = dos_seek(file, 0, DosSeekOrigin::kEnd) == 0 ? dos_tell(file) : -1;
  return dos_seek(file, 0, DosSeekOrigin::kStart) == 0 ? size : -1;
}

// A font file of another size is still used as far as it goes, but not without a
// word: a short one leaves glyphs blank, and a long one is not the font it claims to be.
void warn_if_wrong_size(DosFile* file, const char* path, int32_t font_size) {
  const int64_t size = measured_size(file);
  if (size == font_size) return;
  std::fprintf(stderr, "%s: warning: the font file %s is %lld bytes, not %ld; %s\n", build_variant::kProgramName,
               display_printable_text(path).c_str(), static_cast<long long>(size), static_cast<long>(font_size),
               size < font_size ? "the glyphs it lacks are blank" : "the bytes behind the font are ignored");
}

#if !HANREAD_NATIVE_SIZE
uint8_t* allocate_scaled_glyph(int16_t width, int16_t height, const char* path) {
  const int16_t size = scale_glyph_2x(width, height, nullptr, nullptr);
  return allocate_zeroed(static_cast<std::size_t>(size), path);
}
#endif

// The wide placeholder: a box of 8 x 8 pixels, one pixel in from the cell's left and
// two down from its top, so that it reads as "a character not shown" beside Hangul.
struct PlaceholderBox {
  uint8_t rows[kKorGlyphBytes];
};

constexpr int kBoxTop = 2;
constexpr int kBoxBottom = 9;
constexpr uint8_t kBoxEdgeLeft = 0x7F;    // columns 1 to 7
constexpr uint8_t kBoxEdgeRight = 0x80;   // column 8
constexpr uint8_t kBoxSideLeft = 0x40;    // column 1

constexpr PlaceholderBox make_placeholder_box() {
  PlaceholderBox box{};
  for (int row = kBoxTop; row <= kBoxBottom; ++row) {
    const bool edge = row == kBoxTop || row == kBoxBottom;
    box.rows[row * kKorRowBytes] = edge ? kBoxEdgeLeft : kBoxSideLeft;
    box.rows[row * kKorRowBytes + 1] = kBoxEdgeRight;
  }
  return box;
}

constexpr PlaceholderBox kPlaceholderBox = make_placeholder_box();

void release(uint8_t*& buffer) {
  std::free(buffer);
  buffer = nullptr;
}

bool ksx_font_wanted() {
  return settings.symbols == SymbolGlyphs::kDrawn || settings.hanja == HanjaGlyphs::kGlyph;
}

enum class KsxFontFailure { kNone, kCannotOpen, kWrongSize, kCannotRead };

// The whole font or nothing: a file of another size is some other file.
KsxFontFailure read_ksx_font(const char* path) {
  DosFile* file = dos_open(path, DosOpenMode::kReadBinary);
  if (file == nullptr) {
    return KsxFontFailure::kCannotOpen;
  }
  const bool right_size = measured_size(file) == kKsxFontSize;
  ksx_font = right_size ? static_cast<uint8_t*>(std::malloc(kKsxFontSize)) : nullptr;
  const bool read = ksx_font != nullptr && dos_read(ksx_font, kKsxFontSize, 1, file) == 1;
  dos_close(file);
  forget_drawn_glyphs();
  if (read) {
    return KsxFontFailure::kNone;
  }
  release(ksx_font);
  return right_size ? KsxFontFailure::kCannotRead : KsxFontFailure::kWrongSize;
}

void warn_without_ksx_font(const char* path, KsxFontFailure failure) {
  std::fprintf(stderr, "%s: ", build_variant::kProgramName);
  if (failure == KsxFontFailure::kWrongSize) {
    std::fprintf(stderr, "the font file %s is not %ld bytes long", display_printable_text(path).c_str(),
                 static_cast<long>(kKsxFontSize));
  } else {
    std::fprintf(stderr, "cannot %s the font file %s", failure == KsxFontFailure::kCannotOpen ? "open" : "read",
                 display_printable_text(path).c_str());
  }
  std::fprintf(stderr, "; HANREAD_SYMBOLS and HANREAD_HANJA fall back to blank and reading\n");
}

const uint8_t* ksx_glyph(int16_t lead, int16_t trail) {
  const int16_t cell = ksx_cell_index(lead, trail);
  if (cell < 0 || cell == kIdeographicSpaceCell) {
    return nullptr;
  }
  return ksx_font + cell * kKorGlyphBytes;
}

bool is_syllable(int16_t lead, int16_t trail) {
  const int16_t k = ks_syllable_index(lead, trail);
  return k >= 0 && k < kKorGlyphCount;
}

TwoByteShown shown_as(TwoByteShape shape, uint16_t code) {
  return {shape, static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code & 0xFF)};
}

}  // namespace

int16_t load_eng_font(const char* path) {
  DosFile* file = dos_open(path, DosOpenMode::kReadBinary);
  if (file == nullptr) {
    end_without_font("cannot open the font file", path);
  }
  warn_if_wrong_size(file, path, kEngFontSize);
  eng_font = allocate_zeroed(kEngFontSize, path);
  // A short file leaves the rest blank; bytes past the font are never read.
  dos_read(eng_font, kEngFontSize, 1, file);
  dos_close(file);
  forget_drawn_glyphs();
#if !HANREAD_NATIVE_SIZE
  eng_scaled_glyph = allocate_scaled_glyph(kEngGlyphWidth, kEngGlyphHeight, path);
#endif
  return 0;
}

int16_t load_kor_font(const char* path) {
  DosFile* file = dos_open(path, DosOpenMode::kReadBinary);
  if (file == nullptr) {
    // The viewer still runs; Korean text then takes its room but draws nothing.
    console_write("error");
  }
  kor_row_bytes = static_cast<uint16_t>(glyph_row_bytes(kKorGlyphWidth));
  const int32_t glyph_bytes = int32_t{kKorGlyphHeight} * kor_row_bytes;
  const int32_t font_size = kKorGlyphCount * glyph_bytes;
  kor_font = allocate_zeroed(static_cast<std::size_t>(font_size), path);
  if (file != nullptr) {
    warn_if_wrong_size(file, path, font_size);
    dos_read(kor_font, static_cast<std::size_t>(glyph_bytes), kKorGlyphCount, file);
    dos_close(file);
  }
  forget_drawn_glyphs();
#if !HANREAD_NATIVE_SIZE
  kor_scaled_glyph = allocate_scaled_glyph(kKorGlyphWidth, kKorGlyphHeight, path);
#endif
  return 0;
}

int16_t load_ksx_font(const char* path) {
  if (!ksx_font_wanted()) {
    return 0;
  }
  const KsxFontFailure failure = read_ksx_font(path);
  if (failure != KsxFontFailure::kNone) {
    warn_without_ksx_font(path, failure);
    settings.symbols = SymbolGlyphs::kBlank;
    settings.hanja = HanjaGlyphs::kReading;
  }
  return 0;
}

int16_t free_ksx_font() {
  release(ksx_font);
  return 0;
}

int16_t free_kor_font() {
  release(kor_font);
#if !HANREAD_NATIVE_SIZE
  release(kor_scaled_glyph);
#endif
  return 0;
}

int16_t free_eng_font() {
  release(eng_font);
#if !HANREAD_NATIVE_SIZE
  release(eng_scaled_glyph);
#endif
  return 0;
}

const uint8_t* eng_glyph(int16_t code) {
  return eng_font + kEngGlyphBytes * (code & 0xFF);
}

const uint8_t* kor_glyph(int16_t lead, int16_t trail) {
  if (is_shown_wide_placeholder(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail))) {
    return kPlaceholderBox.rows;
  }
  // Only the combined index is tested: an out-of-range trail byte lands on a syllable
  // of the neighbouring lead row, as the index arithmetic gives it.
  if (!is_syllable(lead, trail)) {
    return nullptr;
  }
  return kor_font + ks_syllable_index(lead, trail) * kor_row_bytes * kKorGlyphHeight;
}

TwoByteShown two_byte_shown(int16_t lead, int16_t trail) {
  const uint16_t code = static_cast<uint16_t>((lead & 0xFF) << 8 | (trail & 0xFF));
  if (is_shown_wide_placeholder(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail))) {
    return shown_as(TwoByteShape::kPlaceholder, code);
  }
  const int16_t hanja = hanja_index(lead, trail);
  if (hanja >= 0) {
    return settings.hanja == HanjaGlyphs::kGlyph
               ? shown_as(TwoByteShape::kKsxCell, ks_code_at(kHanjaFirstLead, hanja))
               : shown_as(TwoByteShape::kSyllable, hanja_reading(hanja));
  }
  if (is_syllable(lead, trail)) {
    return shown_as(TwoByteShape::kSyllable, ks_code_at(kHangulFirstLead, ks_syllable_index(lead, trail)));
  }
  return shown_as(settings.symbols == SymbolGlyphs::kDrawn ? TwoByteShape::kKsxCell : TwoByteShape::kNothing, code);
}

const uint8_t* two_byte_glyph(int16_t lead, int16_t trail) {
  const TwoByteShown shown = two_byte_shown(lead, trail);
  switch (shown.shape) {
    case TwoByteShape::kSyllable:
    case TwoByteShape::kPlaceholder:
      return kor_glyph(shown.lead, shown.trail);
    case TwoByteShape::kKsxCell:
      return ksx_glyph(shown.lead, shown.trail);
    case TwoByteShape::kNothing:
      break;
  }
  return nullptr;
}
