// Titles and status lines by GLib's UTF-8 rules: what is printable, and how many
// terminal cells a text takes.
#include <glib.h>

#include <string>

#include "platform/display.h"
#include "support/printable_ascii.h"

std::string display_printable_text(const char* text) {
  std::string printable;
  for (const char* p = text; *p != '\0';) {
    if (is_printable_ascii(static_cast<unsigned char>(*p))) {
      printable += *p++;
      continue;
    }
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

namespace {

constexpr const char* kStatusEllipsis = "\u2026";
constexpr int kWideCells = 2;

int text_cells(const std::string& text) {
  int cells = 0;
  for (const char* p = text.c_str(); *p != '\0'; p = g_utf8_next_char(p)) {
    cells += !is_printable_ascii(static_cast<unsigned char>(*p)) && g_unichar_iswide(g_utf8_get_char(p)) ? kWideCells : 1;
  }
  return cells;
}

// The end of name that fits in cells, behind an ellipsis; empty when not even that does.
std::string name_end_within(const std::string& name, int cells) {
  const int room = cells - text_cells(kStatusEllipsis);
  if (room <= 0) return "";
  const char* start = name.c_str() + name.size();
  int used = 0;
  while (start > name.c_str()) {
    const char* previous = g_utf8_prev_char(start);
    const int width = g_unichar_iswide(g_utf8_get_char(previous)) ? kWideCells : 1;
    if (used + width > room) break;
    used += width;
    start = previous;
  }
  return kStatusEllipsis + std::string(start);
}

}  // namespace

// Whole; else the name cut from its left; else without the program's name; else the
// share alone.
std::string display_fitted_page_status(int cells) {
  // A prompt keeps its end, where the typing is.
  const std::string& prompt = display_prompt_line();
  if (!prompt.empty()) return text_cells(prompt) <= cells ? prompt : name_end_within(prompt, cells);
  const PageStatus& status = display_page_status();
  const std::string tail = kStatusSeparator + status.share;
  const std::string whole = kStatusHead + status.name + tail;
  if (text_cells(whole) <= cells) return whole;
  for (const std::string& head : {std::string(kStatusHead), std::string()}) {
    const std::string cut = name_end_within(status.name, cells - text_cells(head) - text_cells(tail));
    if (!cut.empty()) return head + cut + tail;
  }
  return status.share;
}
