// The terminal back-end: the page as text or as a picture in the terminal, keys from it.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/bios.h"
#include "platform/display.h"
#include "platform/frame_buffer.h"
#include "platform/settings.h"
#include "platform/terminal/terminal_picture.h"
#include "platform/terminal/terminal_session.h"

extern char** environ;

namespace {

// The longest status line: a character of up to four UTF-8 bytes in every cell.
constexpr std::size_t kShownStatusBytes = 4 * kTerminalMostCells + 1;

struct TerminalDisplay {
  TerminalAbilities abilities;
  TerminalReplies replies;
  uint8_t shown_frame[kFrameBufferSize];
  PageTextRows shown_text;
  char shown_status[kShownStatusBytes];
  bool page_shown;  // shown_frame, shown_text and shown_status hold what is on screen
  bool frame_drawn;  // the page on screen was drawn into the frame too
  TerminalLayout layout;
  // The text view's page on screen: its rows that grid_shown says are there.
  TextGrid shown_grid;
  bool grid_shown;
};
// Value-initialised, so that it needs no code at start-up: with the units' default
// member initialisers a plain definition fills its megabyte at every start.
TerminalDisplay display{};

const char* graphics_name(TerminalGraphics graphics) {
  switch (graphics) {
    case TerminalGraphics::kKitty: return "kitty";
    case TerminalGraphics::kIterm2: return "iTerm2";
    default: return "sixel";
  }
}

bool same_text(const PageTextRows& a, const PageTextRows& b) {
  if (a.line_count != b.line_count || a.columns != b.columns) return false;
  for (int line = 0; line < a.line_count; ++line) {
    const PageTextLine& x = a.lines[line];
    const PageTextLine& y = b.lines[line];
    if (x.count != y.count) return false;
    for (int i = 0; i < x.count; ++i) {
      if (x.units[i].character != y.units[i].character || x.units[i].cells != y.units[i].cells ||
          x.units[i].inverted != y.units[i].inverted) {
        return false;
      }
    }
  }
  return true;
}

// The terminal's size, with the cell size from its answer when the pty does not say.
TerminalSize current_size() {
  TerminalSize size = terminal_query_size();
  if (size.cell_width == 0 && display.replies.width_pixels > 0 && display.replies.height_pixels > 0) {
    size.cell_width = display.replies.width_pixels / size.columns;
    size.cell_height = display.replies.height_pixels / size.rows;
  }
  return size;
}

// A page whose frame was not drawn (the terminal's answers came after it) stays text.
TerminalLayout plan_layout(const PageTextRows& text) {
  TerminalAbilities shown = display.abilities;
  if (!display.frame_drawn) shown.graphics = TerminalGraphics::kText;
  return terminal_plan_layout(shown, current_size(), {text.columns, text.line_count});
}

// The bytes of one present, in a buffer kept from one to the next: a page's bytes then
// need no memory of their own, which a page of the text view would take from the
// system and give back each time.
std::string& cleared_output() {
  static std::string out;
  out.clear();
  return out;
}

void draw_status(std::string* out) {
  const std::string status = display_fitted_page_status(display.layout.columns - 1);
  std::snprintf(display.shown_status, sizeof display.shown_status, "%s", status.c_str());
  terminal_encode_status(status.c_str(), display.layout, display.abilities, display_palette, out);
}

void draw_shown_page() {
  std::string& out = cleared_output();
  terminal_encode_page(display.shown_frame, display.shown_text, display.layout, display.abilities, display_palette,
                       &out);
  draw_status(&out);
  terminal_write(out);
}

// After a resize, a return from suspension, or answers that came late. The text view
// lays its page out again for the terminal's new size, and draws it whole: after a
// suspension the screen may hold anything.
uint16_t redraw() {
  display.replies = terminal_replies();
  terminal_apply_replies(display.replies, &display.abilities);
  if (display_text_grid() != nullptr) {
    display.grid_shown = false;
    return kBiosGridChanged;
  }
  if (!display.page_shown) return kNoBiosKey;
  display.layout = plan_layout(display.shown_text);
  draw_shown_page();
  return kNoBiosKey;
}

// The rows a grid holds, so that a page's copy costs what it shows.
void keep_grid(const TextGrid& grid) {
  display.shown_grid.size = grid.size;
  display.shown_grid.line_count = grid.line_count;
  for (int line = 0; line < grid.line_count; ++line) {
    const TextGridRow& row = grid.lines[line];
    display.shown_grid.lines[line].count = row.count;
    std::copy(row.units, row.units + row.count, display.shown_grid.lines[line].units);
  }
  display.grid_shown = true;
}

// The status line goes on the grid's last row.
void present_grid(const TextGrid& grid) {
  std::string& out = cleared_output();
  terminal_encode_grid(grid, display.grid_shown ? &display.shown_grid : nullptr, display.abilities, display_palette,
                       &out);
  keep_grid(grid);
  display.layout = TerminalLayout{};
  display.layout.status_row = grid.size.rows - 1;
  display.layout.columns = grid.size.columns;
  draw_status(&out);
  terminal_write(out);
}

TextGridSize text_grid_size_terminal() {
  const TerminalSize size = terminal_query_size();
  return TextGridSize{static_cast<int16_t>(std::min<int>(size.columns, INT16_MAX)),
                      static_cast<int16_t>(std::min<int>(size.rows, INT16_MAX))};
}

int start_terminal() {
  const TerminalGraphics forced = settings.terminal_graphics;
  terminal_release_abilities(&display.abilities);
  terminal_detect_abilities(environ, forced == TerminalGraphics::kDetect ? nullptr : &forced, &display.abilities);
  return 0;
}

int enter_terminal() {
  display.page_shown = false;
  display.grid_shown = false;
  if (!terminal_session_begin()) return 1;
  display.replies = terminal_ask_abilities();
  terminal_apply_replies(display.replies, &display.abilities);
  return 0;
}

void leave_terminal() {
  if (!terminal_session_active()) return;
  // Kitty keeps images apart from the text; they must not outlive the page.
  if (display.layout.graphics == TerminalGraphics::kKitty) terminal_write(kTerminalKittyDelete);
  terminal_session_end();
  display.page_shown = false;
  display.grid_shown = false;
  if (display.abilities.pictures_blocked) {
    std::fprintf(stderr, "hanread: %s graphics do not pass through tmux or screen; the pages were shown as text\n",
                 graphics_name(settings.terminal_graphics));
  }
}

// A page is encoded only when it or the terminal's size changed; the status line, sent
// with the page, is sent alone when only it changed (a page of the same text elsewhere).
void present_terminal(const uint8_t* frame) {
  if (!terminal_session_active()) return;
  if (const TextGrid* grid = display_text_grid(); grid != nullptr) {
    present_grid(*grid);
    return;
  }
  const PageTextRows* text = display_page_text();
  static const PageTextRows kNoText{};
  if (text == nullptr) text = &kNoText;
  // A frame that nobody sees, now or on the page shown, is no part of the page.
  const bool frame_seen = display_frame_seen();
  const bool frame_shown = frame_seen || (display.page_shown && display.frame_drawn);
  const bool new_page = !display.page_shown ||
                        (frame_shown && std::memcmp(frame, display.shown_frame, sizeof display.shown_frame) != 0) ||
                        !same_text(*text, display.shown_text);
  // Whether the frame was drawn was decided when the page was (answers may come since).
  if (new_page) display.frame_drawn = frame_seen;
  const TerminalLayout layout = plan_layout(*text);
  if (!new_page && layout == display.layout) {
    if (display_fitted_page_status(layout.columns - 1) != display.shown_status) {
      std::string& out = cleared_output();
      draw_status(&out);
      terminal_write(out);
    }
    return;
  }
  if (display.frame_drawn) std::memcpy(display.shown_frame, frame, sizeof display.shown_frame);
  std::memcpy(&display.shown_text, text, sizeof display.shown_text);
  display.layout = layout;
  display.page_shown = true;
  draw_shown_page();
}

uint16_t wait_key_terminal() { return terminal_wait_key(redraw); }

uint16_t poll_key_terminal() { return terminal_poll_key(redraw); }

// Text, whatever the terminal's size: the frame would never be shown.
bool shows_frame_terminal() { return display.abilities.graphics != TerminalGraphics::kText; }

// The status line is composed to fit the terminal's width whenever the page is
// presented, so a new status waits for its page.
constexpr DisplayBackend kTerminalBackend = {
    "terminal",       start_terminal,    enter_terminal, leave_terminal, present_terminal,
    wait_key_terminal, nullptr,           true,           text_grid_size_terminal,
    poll_key_terminal, shows_frame_terminal,
};

}  // namespace

const DisplayBackend* terminal_display_backend() { return &kTerminalBackend; }
