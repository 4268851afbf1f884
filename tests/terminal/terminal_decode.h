// Decoders of the pictures a terminal is sent, written from the sixel and kitty
// graphics formats, so tests compare what a terminal would show with the frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/display.h"

// A sixel image as a terminal paints it: a palette index per pixel, -1 where none.
struct SixelImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> palette;
  std::vector<int> pixels;
  bool well_formed = false;  // DCS ... q "1;1;W;H data ST, nothing else inside
  bool keeps_background = false;  // unpainted pixels show the screen behind (cleared in paper)
};

// The first sixel image at or after *from; *from moves past it. width 0 when none.
SixelImage decode_sixel(const std::string& text, std::size_t* from);

// A kitty graphics image sent directly (a=T), its chunks put together; a PNG (f=100)
// is decoded to RGBA pixels and its size.
struct KittyImage {
  int format = 0;  // f=
  int width = 0;   // s=, or the PNG's
  int height = 0;  // v=, or the PNG's
  int columns = 0; // c=
  int rows = 0;    // r=
  std::size_t payload_bytes = 0;  // base64 sent
  std::string pixels;
  bool well_formed = false;  // every chunk closed by ST, the last with m=0; a PNG that decodes
};

// The first kitty image transfer at or after *from; *from moves past it.
KittyImage decode_kitty(const std::string& text, std::size_t* from);

// The first iTerm2 inline file at or after *from (ESC ] 1337 ; File=... : base64 BEL),
// decoded as a kitty PNG is: width= and height= as columns and rows, size= as
// declared_bytes. *from moves past it.
struct Iterm2Image {
  KittyImage image;
  std::size_t declared_bytes = 0;
  bool inline_shown = false;     // inline=1
  bool stretched = false;        // preserveAspectRatio=0
};
Iterm2Image decode_iterm2(const std::string& text, std::size_t* from);

// Pixels of a sixel image that do not show the frame (640 x 200 CGA layout) scaled to
// picture_width x picture_height (nearest pixel), with paper beyond it; an unpainted
// pixel shows paper when the image keeps the background. Sixel colours are whole
// percents, so channels may differ by that much.
int sixel_mismatches(const SixelImage& image, const uint8_t* frame, int picture_width, int picture_height,
                     const DisplayPalette& palette);
// Pixels of a kitty image that do not show the frame at its own 640 x 200.
int kitty_mismatches(const KittyImage& image, const uint8_t* frame, const DisplayPalette& palette);
