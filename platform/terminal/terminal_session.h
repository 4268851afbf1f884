// The terminal while graphics mode is on: the alternate screen, a hidden cursor and raw
// keys read through libtermkey. Leaving puts back what was found, on every way out.
#pragma once

#include <cstdint>
#include <string>

#include "platform/terminal/terminal_picture.h"

// Takes over standard input and output. False when output cannot be written.
bool terminal_session_begin();
// Gives the terminal back: normal screen, cursor shown, the saved termios. Safe to
// call when no session is on.
void terminal_session_end();
bool terminal_session_active();

void terminal_write(const std::string& bytes);

// The size of the terminal on standard output (or input); 80 x 24 when neither tells.
TerminalSize terminal_query_size();

// Waits for a key and returns its BIOS word. A quit signal, Ctrl-C, the end of input or
// a keyboard that cannot be read returns ESC. After a resize, redraw is called and the
// wait goes on.
uint16_t terminal_wait_key(void (*redraw)());
