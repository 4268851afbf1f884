// Keys read by libtermkey, turned into the words the PC BIOS keyboard service returns.
#pragma once

#include <termkey.h>

#include <cstdint>

#include "platform/bios.h"

// How libtermkey reads the keyboard: Ctrl-C as a key (it quits like ESC, and no signal
// cuts into a drawing), the keypad as the keys it stands for, and text as UTF-8 whatever
// the locale (the program leaves it at C), so that typed Hangul reaches the prompt.
inline constexpr int kTerminalKeyFlags = TERMKEY_FLAG_CTRLC | TERMKEY_FLAG_CONVERTKP | TERMKEY_FLAG_UTF8;

// The BIOS word (scan code << 8 | ASCII code) of one key, US layout; Ctrl-C is ESC.
// A character beyond ASCII is typed text (kBiosTypedText, its character set aside).
// kNoBiosKey for a key the PC keyboard has no word for (a mouse report).
uint16_t terminal_key_to_bios_word(const TermKeyKey& key);
