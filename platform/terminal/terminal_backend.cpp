// The terminal back-end: the page as a picture in the terminal, keys from it.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/display.h"
#include "platform/frame_buffer.h"
#include "platform/terminal/terminal_picture.h"
#include "platform/terminal/terminal_session.h"

extern char** environ;

namespace {

struct TerminalDisplay {
  TerminalAbilities abilities;
  uint8_t shown_frame[kFrameBufferSize];
  bool frame_shown;  // shown_frame holds what is on screen
  TerminalLayout layout;
  std::string status;
};
TerminalDisplay display;

void draw_status(std::string* out) {
  terminal_encode_status(display.status.c_str(), display.layout, display.abilities, display_palette, out);
}

void draw_shown_frame() {
  std::string out;
  terminal_encode_frame(display.shown_frame, display.layout, display.abilities, display_palette, &out);
  draw_status(&out);
  terminal_write(out);
}

void redraw_for_new_size() {
  if (!display.frame_shown) return;
  display.layout = terminal_plan_layout(display.abilities, terminal_query_size());
  draw_shown_frame();
}

int start_terminal() {
  const char* setting = std::getenv("HANREAD_TERM_GRAPHICS");
  TerminalGraphics forced = TerminalGraphics::kSymbols;
  const bool is_forced = setting != nullptr && setting[0] != '\0';
  // platform_start has refused anything else already.
  if (is_forced) terminal_parse_graphics(setting, &forced);
  terminal_release_abilities(&display.abilities);
  terminal_detect_abilities(environ, is_forced ? &forced : nullptr, &display.abilities);
  return 0;
}

int enter_terminal() {
  display.frame_shown = false;
  return terminal_session_begin() ? 0 : 1;
}

void leave_terminal() {
  if (!terminal_session_active()) return;
  // Kitty keeps images apart from the text; they must not outlive the page.
  if (display.layout.graphics == TerminalGraphics::kKitty) terminal_write("\033_Ga=d\033\\");
  terminal_session_end();
  display.frame_shown = false;
}

// A frame is encoded only when it or the terminal's size changed.
void present_terminal(const uint8_t* frame) {
  if (!terminal_session_active()) return;
  const TerminalLayout layout = terminal_plan_layout(display.abilities, terminal_query_size());
  if (display.frame_shown && layout == display.layout &&
      std::memcmp(frame, display.shown_frame, sizeof display.shown_frame) == 0) {
    return;
  }
  std::memcpy(display.shown_frame, frame, sizeof display.shown_frame);
  display.layout = layout;
  display.frame_shown = true;
  draw_shown_frame();
}

uint16_t wait_key_terminal() { return terminal_wait_key(redraw_for_new_size); }

void show_status_terminal(const char* status) {
  display.status = status;
  if (!terminal_session_active() || !display.frame_shown) return;
  std::string out;
  draw_status(&out);
  terminal_write(out);
}

constexpr DisplayBackend kTerminalBackend = {
    "terminal",       start_terminal,    enter_terminal,       leave_terminal,
    present_terminal, wait_key_terminal, show_status_terminal,
};

}  // namespace

const DisplayBackend* terminal_display_backend() { return &kTerminalBackend; }
