// Printable text by glib's UTF-8 rules.
#include <glib.h>

#include <string>

#include "platform/display.h"

std::string display_printable_text(const char* text) {
  std::string printable;
  for (const char* p = text; *p != '\0';) {
    const gunichar character = g_utf8_get_char_validated(p, -1);
    const bool valid = character != static_cast<gunichar>(-1) && character != static_cast<gunichar>(-2);
    if (!valid || !g_unichar_isprint(character)) {
      printable += '?';
      ++p;
      continue;
    }
    const char* next = g_utf8_next_char(p);
    printable.append(p, static_cast<std::size_t>(next - p));
    p = next;
  }
  return printable;
}
