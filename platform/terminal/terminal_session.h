// The terminal while graphics mode is on: the alternate screen, a hidden cursor and raw
// keys read through libtermkey. Leaving puts back what was found, on every way out:
// quitting, a signal that ends the process, and Ctrl-Z or SIGTSTP, after which SIGCONT
// takes the terminal again and asks for a redraw.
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
// While the session is on, it is asked again only after a resize or a suspension.
TerminalSize terminal_query_size();

// Asks the terminal what it can show (Primary Device Attributes, a kitty graphics
// query, its size in pixels) and waits a moment for the answers. Nothing is answered
// without a terminal on standard input.
TerminalReplies terminal_ask_abilities();

// The answers as they stand: later ones are taken while keys are read (and redraw is
// called when they change).
const TerminalReplies& terminal_replies();

// Waits for a key and returns its BIOS word. A quit signal, Ctrl-C, the end of input or
// a keyboard that cannot be read returns ESC; Ctrl-Z suspends the program. After a
// resize or a return from suspension, redraw is called: the wait goes on when it returns
// kNoBiosKey, else ends with the word it returns.
uint16_t terminal_wait_key(uint16_t (*redraw)());
// A key that is there, without waiting (beyond completing a prefix such as a lone Esc);
// kNoBiosKey when none.
uint16_t terminal_poll_key(uint16_t (*redraw)());
