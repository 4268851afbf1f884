// The terminal's pictures that libchafa's canvas draws: sixels and symbol art.
#pragma once

#include <cstdint>
#include <string>

#include "platform/terminal/terminal_picture.h"

// Appends the frame drawn for the layout (sixels or symbol art) from its top-left
// cell; colours are what sets the palette, which libchafa's resets must keep.
void terminal_canvas_picture(const uint8_t* frame, const TerminalLayout& layout, const TerminalAbilities& abilities,
                             const DisplayPalette& palette, const std::string& colours, std::string* out);
