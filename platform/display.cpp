/*
 * Chooses the display back-end and keeps what is shown beside the pixels: page text, text grid,
 * prompt line and page status. display_start settles on one back-end, by name or by trying
 * candidates in turn; until one is chosen, display_backend answers with the none back-end. Setting
 * the status or the prompt also notifies a back-end that has show_status, while page text and grid
 * are just stored for whoever asks.
 */
#include "platform/display.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/snapshot.h"

#include "platform/settings.h"

DisplayPalette display_palette = {0xFFFFFF, 0x000000};

namespace {

constexpr std::size_t kColourDigits = 6;

const DisplayBackend* chosen_backend = nullptr;
// This pointer and text_grid are borrowed: the setters store only the address, so the object must
// outlive its use here or be replaced, with null for none.
const PageTextRows* page_text = nullptr;
const TextGrid* text_grid = nullptr;

PageStatus page_status;
std::string prompt_line;
void (*save_procedure)() = nullptr;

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

// A display asked for by name gets no second choice when it fails to start: the program exits.
// Only one that this build lacks is replaced, by none.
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

// The page in a browser edition; else sdl when a display is reachable, else terminal
// when standard output is a terminal, else none. A candidate that fails to start gives
// way to the next.
void start_default() {
  // The whole array is filled before the first start, and a null entry is passed over.
  const DisplayBackend* candidates[] = {
      web_display_backend(),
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

// Accepts exactly six hex digits, bare or after one # or 0x: #FF8000, 0xFF8000 and FF8000 all give
// 16744448, while #FFF fails on its length. The result is written only on success.
bool parse_colour(std::string text, uint32_t* colour) {
  if (text.size() > 0 && text[0] == '#') {
    text.erase(0, 1);
  } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.erase(0, 2);
  }
  if (text.size() != kColourDigits) return false;
  // strtoul alone would accept a sign or stop at the first bad character, so "+12345" has to be
  // refused here. The cast keeps bytes above 127 from reaching isxdigit as negative values.
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  *colour = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 16));
  return true;
}

// The page status as the title; a back-end with a status row composes that row itself.
void show_status() {
  // The prompt line is not part of the title, yet display_show_prompt_line calls here too, which
  // gives the back-end its cue to fetch it.
  const DisplayBackend* backend = display_backend();
  if (backend->show_status == nullptr) return;
  const std::string status = kStatusHead + page_status.name + kStatusSeparator + page_status.share;
  backend->show_status(status.c_str());
}

}  // namespace

const DisplayBackend* display_backend() { return chosen_backend != nullptr ? chosen_backend : none_display_backend(); }

// Installs a back-end without calling its start; null brings back the none back-end.
void display_use_backend(const DisplayBackend* backend) { chosen_backend = backend; }

bool display_frame_seen() {
  const DisplayBackend* backend = display_backend();
  // A back-end without shows_frame counts as showing the pixels, and a snapshot needs them even
  // when the back-end does not.
  return backend->shows_frame == nullptr || backend->shows_frame() || snapshot_taking();
}

void display_set_save_procedure(void (*save)()) { save_procedure = save; }

void display_save_now() {
  if (save_procedure != nullptr) save_procedure();
}

void display_start(const char* setting) {
  if (setting == nullptr || setting[0] == '\0') {
    start_default();
  } else {
    start_named(setting);
  }
}

bool display_parse_palette(const char* text, DisplayPalette* palette) {
  // Splits at the first comma, so a second one lands in the paper half and fails there. Both
  // halves go into a local first, which leaves the caller's palette untouched on failure.
  const char* comma = std::strchr(text, ',');
  if (comma == nullptr) return false;
  DisplayPalette parsed{};
  if (!parse_colour(std::string(text, comma), &parsed.ink) || !parse_colour(comma + 1, &parsed.paper)) return false;
  parsed.chosen = true;
  *palette = parsed;
  return true;
}

void display_show_page_status(const char* document_name, const char* encoding_label, int percent, const char* note) {
  // Every page shows the name: it is cleaned again only when it changes.
  static std::string shown_name_of;
  // Compares the contents, not the pointer, so a new name in the same buffer is noticed.
  if (shown_name_of != document_name) {
    shown_name_of = document_name;
    page_status.name = display_printable_text(document_name);
  }
  // A null label or note takes its separator along: at 42 percent with neither, the share is just
  // "42%".
  const std::string encoding = encoding_label != nullptr ? encoding_label + std::string(kStatusSeparator) : "";
  page_status.share = encoding + std::to_string(percent) + "%";
  if (note != nullptr) page_status.share += kStatusSeparator + std::string(note);
  show_status();
}

void display_show_prompt_line(const char* utf8) {
  prompt_line = display_printable_text(utf8);
  show_status();
}

const std::string& display_prompt_line() { return prompt_line; }

const PageStatus& display_page_status() { return page_status; }

void display_show_page_text(const PageTextRows* text) { page_text = text; }

const PageTextRows* display_page_text() { return page_text; }

void display_show_text_grid(const TextGrid* grid) { text_grid = grid; }

const TextGrid* display_text_grid() { return text_grid; }

TextGridSize display_text_grid_size() {
  const DisplayBackend* backend = display_backend();
  // Without text_grid_size the configured size stands in. Either one is clamped, so callers can
  // rely on the smallest and largest grid as bounds.
  const TextGridSize size = backend->text_grid_size != nullptr ? backend->text_grid_size() : settings.text_size;
  return TextGridSize{std::clamp(size.columns, kSmallestTextGrid.columns, kLargestTextGrid.columns),
                      std::clamp(size.rows, kSmallestTextGrid.rows, kLargestTextGrid.rows)};
}
