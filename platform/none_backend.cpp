// The none back-end: shows nothing. Without a key script it reads key tokens from
// standard input; the end of input is ESC.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/bios.h"
#include "platform/display.h"
#include "platform/key_script.h"
#include "platform/platform.h"

namespace {

int start_none() { return 0; }
int enter_none() { return 0; }
void leave_none() {}
void present_none(const uint8_t*) {}
void status_none(const char*) {}
bool shows_no_frame() { return false; }

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Waits for standard input or a quit signal, whichever comes first.
bool input_ready() {
  pollfd waits[2] = {{STDIN_FILENO, POLLIN, 0}, {platform_quit_fd(), POLLIN, 0}};
  for (;;) {
    if (platform_quit_requested()) return false;
    if (poll(waits, 2, -1) >= 0) return !platform_quit_requested();
    if (errno != EINTR) return false;
  }
}

// One byte of standard input; false at its end or when a quit signal came.
bool read_input_byte(char* c) {
  for (;;) {
    if (!input_ready()) return false;
    const ssize_t n = read(STDIN_FILENO, c, 1);
    if (n == 1) return true;
    if (n == 0 || errno != EINTR) return false;
  }
}

// The next token, or an empty string at the end of input.
std::string read_token() {
  std::string token;
  char c = 0;
  while (read_input_byte(&c)) {
    if (!is_blank(c)) {
      token += c;
    } else if (!token.empty()) {
      break;
    }
  }
  return token;
}

uint16_t wait_key_none() {
  for (;;) {
    const std::string token = read_token();
    if (token.empty()) return kBiosKeyEsc;
    uint16_t word = 0;
    if (key_token_word(token, &word)) {
      bios_set_typed_character(key_token_character(token));
      return word;
    }
    std::fprintf(stderr, "hanread: ignoring unknown key \"%s\" on standard input\n", token.c_str());
  }
}

constexpr DisplayBackend kNoneBackend = {
    "none", start_none, enter_none, leave_none, present_none, wait_key_none, status_none, false, nullptr, nullptr,
    shows_no_frame,
};

}  // namespace

const DisplayBackend* none_display_backend() { return &kNoneBackend; }
