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

constexpr uint16_t bios_word(uint8_t scan, uint8_t ascii) { return static_cast<uint16_t>(scan << 8 | ascii); }

// Typed text that is no ASCII (a Hangul syllable from an input method, a character the
// terminal sends) arrives as this word, which no PC key makes; its character is then
// bios_typed_character().
inline constexpr uint16_t kBiosTypedText = 0xFE00;
void bios_set_typed_character(uint32_t character);
uint32_t bios_typed_character();

// Asks for a key without waiting, after presenting the frame buffer, for work that the
// user may stop: Esc when one was pressed (or a quit asked for), else kNoBiosKey. Any
// other key pressed meanwhile is kept for the next bios_read_key.
uint16_t bios_poll_key();
// Whether a key that bios_poll_key kept waits for the next bios_read_key.
bool bios_key_pending();

// What a key source returns for a key that makes no BIOS word (a modifier alone, a key
// the PC keyboard lacks, a combination the BIOS drops).
inline constexpr uint16_t kNoBiosKey = 0;

// What a back-end's wait_key returns in the text view when its grid of cells changed
// size (a resize): no key makes it. The page is laid out again from its first
// character for the new grid; in the page view it is ignored like any unknown key.
inline constexpr uint16_t kBiosGridChanged = 0xFF00;

// The words of the PC keyboard's named keys, whatever the key source: key scripts, the
// window, the terminal.
inline constexpr uint16_t kBiosKeyEsc = 0x011B;
inline constexpr uint16_t kBiosKeyBackspace = 0x0E08;
inline constexpr uint16_t kBiosKeyTab = 0x0F09;
inline constexpr uint16_t kBiosKeyShiftTab = 0x0F00;
inline constexpr uint16_t kBiosKeyEnter = 0x1C0D;
inline constexpr uint16_t kBiosKeySpace = 0x3920;
inline constexpr uint16_t kBiosKeyHome = 0x4700;
inline constexpr uint16_t kBiosKeyUp = 0x4800;
inline constexpr uint16_t kBiosKeyPageUp = 0x4900;
inline constexpr uint16_t kBiosKeyLeft = 0x4B00;
inline constexpr uint16_t kBiosKeyRight = 0x4D00;
inline constexpr uint16_t kBiosKeyEnd = 0x4F00;
inline constexpr uint16_t kBiosKeyDown = 0x5000;
inline constexpr uint16_t kBiosKeyPageDown = 0x5100;
inline constexpr uint16_t kBiosKeyInsert = 0x5200;
inline constexpr uint16_t kBiosKeyDelete = 0x5300;

// F1 to F12 without modifiers; F11 and F12 came later and lie apart. 0 outside 1..12.
inline constexpr int kBiosFunctionKeys = 12;
constexpr uint16_t bios_function_key(int number) {
  constexpr int kBeforeF11 = 10;
  constexpr uint8_t kScanF1 = 0x3B;
  constexpr uint8_t kScanF11 = 0x85;
  if (number < 1 || number > kBiosFunctionKeys) return kNoBiosKey;
  const int scan = number <= kBeforeF11 ? kScanF1 + number - 1 : kScanF11 + number - kBeforeF11 - 1;
  return bios_word(static_cast<uint8_t>(scan), 0);
}
