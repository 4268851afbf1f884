#include "platform/display.h"

#include <glib.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

DisplayPalette display_palette = {0xFFFFFF, 0x000000};

namespace {

constexpr std::size_t kColourDigits = 6;

const DisplayBackend* chosen_backend = nullptr;
const PageTextRows* page_text = nullptr;

constexpr const char* kStatusHead = "Hanread \u2014 ";
constexpr const char* kStatusSeparator = " \u2014 ";
constexpr const char* kStatusEllipsis = "\u2026";
constexpr int kWideCells = 2;

// The page status in its parts: the name may be cut; the share, with the encoding's
// label before it when there is one, must stay.
struct PageStatus {
  std::string name;
  std::string share;
};
PageStatus page_status;

int text_cells(const std::string& text) {
  int cells = 0;
  for (const char* p = text.c_str(); *p != '\0'; p = g_utf8_next_char(p)) {
    cells += g_unichar_iswide(g_utf8_get_char(p)) ? kWideCells : 1;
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

struct NamedBackend {
  const char* name;
  const DisplayBackend* (*get)();
};

constexpr NamedBackend kBackends[] = {
    {"sdl", sdl_display_backend},
    {"terminal", terminal_display_backend},
    {"none", none_display_backend},
};

const NamedBackend* find_backend(const char* name) {
  for (const NamedBackend& backend : kBackends) {
    if (std::strcmp(backend.name, name) == 0) return &backend;
  }
  return nullptr;
}

// A back-end missing from this build stands aside for none.
const DisplayBackend* available(const DisplayBackend* (*get)()) {
  const DisplayBackend* backend = get();
  return backend != nullptr ? backend : none_display_backend();
}

void start_named(const char* name) {
  const NamedBackend* named = find_backend(name);
  if (named == nullptr) {
    std::fprintf(stderr, "hanread: HANREAD_VIDEO=%s is not a display; use sdl, terminal or none\n", name);
    std::exit(kExitBadSetting);
  }
  const DisplayBackend* backend = available(named->get);
  if (backend->start() != 0) std::exit(kExitDisplayUnavailable);
  chosen_backend = backend;
}

// sdl when a display is reachable, else terminal when standard output is a terminal,
// else none; a candidate that fails to start gives way to the next.
void start_default() {
  const DisplayBackend* candidates[] = {
      sdl_display_reachable() ? sdl_display_backend() : nullptr,
      isatty(STDOUT_FILENO) ? terminal_display_backend() : nullptr,
  };
  for (const DisplayBackend* candidate : candidates) {
    if (candidate != nullptr && candidate->start() == 0) {
      chosen_backend = candidate;
      return;
    }
  }
  chosen_backend = none_display_backend();
  chosen_backend->start();
}

bool parse_colour(std::string text, uint32_t* colour) {
  if (text.size() > 0 && text[0] == '#') {
    text.erase(0, 1);
  } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.erase(0, 2);
  }
  if (text.size() != kColourDigits) return false;
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  *colour = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 16));
  return true;
}

}  // namespace

const DisplayBackend* display_backend() { return chosen_backend != nullptr ? chosen_backend : none_display_backend(); }

void display_use_backend(const DisplayBackend* backend) { chosen_backend = backend; }

void display_start(const char* setting) {
  if (setting == nullptr || setting[0] == '\0') {
    start_default();
  } else {
    start_named(setting);
  }
}

bool display_parse_palette(const char* text, DisplayPalette* palette) {
  const char* comma = std::strchr(text, ',');
  if (comma == nullptr) return false;
  DisplayPalette parsed{};
  if (!parse_colour(std::string(text, comma), &parsed.ink) || !parse_colour(comma + 1, &parsed.paper)) return false;
  *palette = parsed;
  return true;
}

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

void display_show_page_status(const char* document_name, const char* encoding_label, int percent) {
  page_status.name = display_printable_text(document_name);
  const std::string encoding = encoding_label != nullptr ? encoding_label + std::string(kStatusSeparator) : "";
  page_status.share = encoding + std::to_string(percent) + "%";
  const DisplayBackend* backend = display_backend();
  if (backend->show_status == nullptr) return;
  const std::string status = kStatusHead + page_status.name + kStatusSeparator + page_status.share;
  backend->show_status(status.c_str());
}

// Whole; else the name cut from its left; else without the program's name; else the
// share alone.
std::string display_fitted_page_status(int cells) {
  const std::string& name = page_status.name;
  const std::string tail = kStatusSeparator + page_status.share;
  const std::string whole = kStatusHead + name + tail;
  if (text_cells(whole) <= cells) return whole;
  for (const std::string& head : {std::string(kStatusHead), std::string()}) {
    const std::string cut = name_end_within(name, cells - text_cells(head) - text_cells(tail));
    if (!cut.empty()) return head + cut + tail;
  }
  return page_status.share;
}

void display_show_page_text(const PageTextRows* text) { page_text = text; }

const PageTextRows* display_page_text() { return page_text; }
