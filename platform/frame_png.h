// The PNGs of a frame: a snapshot's, and the terminal's kitty and iTerm2 pictures.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/display.h"

// The snapshot's PNG: 640 x 200, lit pixels white on black. False when it cannot be written.
bool frame_snapshot_png(std::FILE* out, const uint8_t* frame);

// The frame as a two-colour PNG in the palette at its own 640 x 200. False when libpng fails.
bool frame_to_png(const uint8_t* frame, const DisplayPalette& palette, std::vector<uint8_t>* png);
