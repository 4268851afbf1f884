// SDL key events as the words the PC BIOS keyboard service returns: scan code << 8 |
// ASCII code, with the scan codes of the PC keyboard and a US key layout. Keys are
// taken by their position (the SDL scancode), as the BIOS did, so the scan code and the
// character always agree.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "platform/bios.h"

// The BIOS word of a key pressed with the modifier state mod (SDL_Keymod bits), or
// kNoBiosKey.
uint16_t sdl_key_to_bios_word(SDL_Scancode scancode, uint16_t mod);
