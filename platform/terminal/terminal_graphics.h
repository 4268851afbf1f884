// The kinds of picture the terminal display can draw, and their names in
// HANREAD_TERM_GRAPHICS. Apart from the picture encoder so that the setting is checked
// in builds without the terminal display.
#pragma once

enum class TerminalGraphics { kSymbols, kSixel, kKitty };

// "kitty", "sixel" or "symbols"; false for anything else.
bool terminal_parse_graphics(const char* text, TerminalGraphics* graphics);
