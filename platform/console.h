// Console text (standard output). While a display back-end owns the terminal it may
// hold console text back and show it once text mode returns; nothing is lost.
#pragma once

void console_write(const char* text);
[[gnu::format(printf, 1, 2)]] void console_printf(const char* format, ...);
void console_flush();

// While held, console text is kept back (a back-end owns the screen); releasing writes
// out everything kept, in order. The BIOS video stand-in holds it in graphics mode.
void console_hold();
void console_release();
