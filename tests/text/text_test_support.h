// Helpers for the text layout tests: exact-size text buffers, a font whose every glyph
// can be recognised on the screen, and a reader that turns the frame buffer back into
// the lines of text drawn on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "text/layout.h"

inline constexpr int16_t kScreenWidth = 640;
inline constexpr int16_t kScreenHeight = 200;
// What the page loop passes: the whole lines that fit on the screen.
inline constexpr int16_t kPageHeight = kScreenHeight / kLayout.line_pitch * kLayout.line_pitch;
inline constexpr int16_t kLinesPerPage = kPageHeight / kLayout.line_pitch;
inline constexpr int kLettersPerLine = kScreenWidth / kLayout.single_byte_advance;
inline constexpr int kSyllablesPerLine = kScreenWidth / kLayout.two_byte_advance;

// Document bytes on the heap with their terminating NUL and not one byte more, so that
// AddressSanitizer reports any read past the NUL.
struct HeapText {
  std::unique_ptr<uint8_t[]> bytes;
  std::size_t size;  // bytes before the terminating NUL

  const uint8_t* begin() const { return bytes.get(); }
  const uint8_t* end() const { return bytes.get() + size; }
};
HeapText heap_text(std::string_view document);

std::string repeat(std::string_view piece, int times);

// The screen geometry, filled once.
void use_screen();

// Loads fonts whose glyphs carry their own code in a few pixel rows, so the screen
// reader below can tell every glyph apart. The double-size build's scratch bitmaps are
// allocated at their exact size.
void use_recognisable_fonts();

// The lines drawn on the screen from (x0, 0), one string per line of the page, each
// holding the codes of the glyphs drawn, in order: a single-byte glyph as its byte, a
// Hangul glyph as its two KS C 5601 bytes, and a blank two-byte cell as "<blank>".
// Empty lines at the end of the page are left out. clean is false when anything else
// is lit: a pixel outside the recognised glyph boxes or a box that is not one glyph.
struct ScreenText {
  std::vector<std::string> lines;
  bool clean;
};
ScreenText read_screen(int16_t x0 = 0);

inline constexpr const char* kBlankCell = "<blank>";

// Whether the screen pixel at (x, y) of the frame buffer is lit.
bool screen_pixel(int x, int y);

// Draws the page of window into a cleared frame buffer and tells whether the frame the
// page loop showed is that page; the loop's frame is put back. *used gets the bytes the
// page covers.
bool loop_frame_shows_page(const HeapText& window, int16_t* used);

// The text laid out from x0 by the shared rules, line by line, with the left edge of
// every cell: the reference for what a page holds.
struct LaidOutLine {
  std::string units;
  std::vector<int16_t> cell_x;
};
std::vector<LaidOutLine> lay_out(const uint8_t* text, const uint8_t* end, int16_t x0 = 0);

// A random document mixing every kind of byte the layout meets: ASCII, CR, LF, CR LF,
// Hangul, Hanja, symbols, lone high bytes, runs of three high bytes and long paragraphs
// without a break. A NUL byte appears at a rate of one in nul_rarity pieces (never
// when nul_rarity is 0).
std::string random_document(uint32_t seed, std::size_t size, int nul_rarity);
