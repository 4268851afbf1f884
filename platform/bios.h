// Stand-ins for the PC BIOS video (int 0x10, function 0) and keyboard (int 0x16,
// function 0) services.
#pragma once

#include <cstdint>

inline constexpr uint8_t kBiosModeText80x25 = 3;
inline constexpr uint8_t kBiosModeGraphics640x200 = 6;

// Switches the display back-end between text and graphics. Graphics mode does not
// clear the frame buffer; the caller does.
void bios_set_video_mode(uint8_t mode);

// Waits for one key and returns the BIOS word: scan code << 8 | ASCII code. Before it
// waits, the frame buffer is presented (and written as a snapshot when asked for).
uint16_t bios_read_key();

// BIOS words of keys the program and its tests name.
inline constexpr uint16_t kBiosKeyEsc = 0x011B;
