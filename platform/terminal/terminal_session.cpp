#include "platform/terminal/terminal_session.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <termios.h>
#include <termkey.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <initializer_list>

#include "platform/bios.h"
#include "platform/platform.h"
#include "platform/terminal/terminal_keys.h"

namespace {

constexpr int kInputFd = STDIN_FILENO;
constexpr int kOutputFd = STDOUT_FILENO;
constexpr TerminalSize kFallbackSize = {80, 24, 0, 0};

constexpr const char* kEnterScreen = "\033[?1049h\033[?25l";
constexpr const char* kLeaveScreen = "\033[0m\033[?25h\033[?1049l";

// A crash must not leave the terminal raw on the alternate screen.
constexpr int kFatalSignals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int kFatalSignalCount = sizeof kFatalSignals / sizeof kFatalSignals[0];

struct Session {
  bool active;
  bool termios_saved;
  struct termios termios;
  TermKey* keys;
  struct sigaction previous_resize_action;
  struct sigaction previous_fatal_actions[kFatalSignalCount];
  // Messages on stderr would vanish with the alternate screen: they are held in a
  // memory file and shown after it. -1 when stderr is not held.
  int saved_stderr;
  int held_stderr;
};
Session session = {false, false, {}, nullptr, {}, {}, -1, -1};

// Everything from here to restore_and_die may run in a signal handler: system calls only.
void write_all(int fd, const char* bytes, std::size_t length) {
  std::size_t done = 0;
  while (done < length) {
    const ssize_t written = write(fd, bytes + done, length - done);
    if (written > 0) {
      done += static_cast<std::size_t>(written);
    } else if (written < 0 && errno != EINTR) {
      return;
    }
  }
}

void hold_stderr() {
  if (!isatty(STDERR_FILENO)) return;
  const int held = memfd_create("hanread-stderr", MFD_CLOEXEC);
  if (held < 0) return;
  session.saved_stderr = dup(STDERR_FILENO);
  if (session.saved_stderr < 0 || dup2(held, STDERR_FILENO) < 0) {
    if (session.saved_stderr >= 0) close(session.saved_stderr);
    session.saved_stderr = -1;
    close(held);
    return;
  }
  session.held_stderr = held;
}

void release_stderr() {
  if (session.saved_stderr < 0) return;
  dup2(session.saved_stderr, STDERR_FILENO);
  close(session.saved_stderr);
  char buffer[512];
  lseek(session.held_stderr, 0, SEEK_SET);
  for (ssize_t n; (n = read(session.held_stderr, buffer, sizeof buffer)) > 0;) {
    write_all(STDERR_FILENO, buffer, static_cast<std::size_t>(n));
  }
  close(session.held_stderr);
  session.saved_stderr = -1;
  session.held_stderr = -1;
}

void give_back_screen() {
  write_all(kOutputFd, kLeaveScreen, std::strlen(kLeaveScreen));
  if (session.termios_saved) tcsetattr(kInputFd, TCSADRAIN, &session.termios);
  release_stderr();
}

void restore_and_die(int signal_number) {
  give_back_screen();
  // The handler was reset on entry: the signal now ends the program as it would have.
  raise(signal_number);
}

void watch_fatal_signals() {
  struct sigaction action {};
  action.sa_handler = restore_and_die;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  for (int i = 0; i < kFatalSignalCount; ++i) sigaction(kFatalSignals[i], &action, &session.previous_fatal_actions[i]);
}

void unwatch_fatal_signals() {
  for (int i = 0; i < kFatalSignalCount; ++i) sigaction(kFatalSignals[i], &session.previous_fatal_actions[i], nullptr);
}

volatile std::sig_atomic_t resized = 0;

void note_resize(int) { resized = 1; }

void watch_resizes() {
  struct sigaction action {};
  action.sa_handler = note_resize;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &action, &session.previous_resize_action);
}

enum class Wake { kInput, kTimeout, kResize, kQuit, kSignal };

// Sleeps until input, the timeout (-1: none), a resize or a quit signal. The signals
// are blocked around the test of their flags and let in only by ppoll, so none can
// slip in between the test and the sleep.
Wake wait_for_input(int timeout_ms) {
  sigset_t blocked;
  sigset_t previous;
  sigemptyset(&blocked);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGWINCH}) sigaddset(&blocked, signal_number);
  sigprocmask(SIG_BLOCK, &blocked, &previous);
  Wake wake = Wake::kTimeout;
  if (platform_quit_requested()) {
    wake = Wake::kQuit;
  } else if (resized != 0) {
    resized = 0;
    wake = Wake::kResize;
  } else {
    struct pollfd input = {kInputFd, POLLIN, 0};
    struct timespec timeout = {timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
    const int ready = ppoll(&input, 1, timeout_ms < 0 ? nullptr : &timeout, &previous);
    if (ready > 0) wake = Wake::kInput;
    // A signal: its flag is read on the next round.
    if (ready < 0) wake = Wake::kSignal;
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return wake;
}

}  // namespace

bool terminal_session_begin() {
  if (session.active) return true;
  session.termios_saved = tcgetattr(kInputFd, &session.termios) == 0;
  watch_resizes();
  // Without a terminal on standard input there is no keyboard to read (and libtermkey
  // leaks what it allocated when it refuses a descriptor).
  session.keys = isatty(kInputFd) ? termkey_new(kInputFd, kTerminalKeyFlags) : nullptr;
  hold_stderr();
  watch_fatal_signals();
  session.active = true;
  terminal_write(kEnterScreen);
  return true;
}

void terminal_session_end() {
  if (!session.active) return;
  // libtermkey puts back the keypad mode and its termios first; ours is the last word.
  if (session.keys != nullptr) termkey_destroy(session.keys);
  session.keys = nullptr;
  give_back_screen();
  unwatch_fatal_signals();
  sigaction(SIGWINCH, &session.previous_resize_action, nullptr);
  session.active = false;
}

bool terminal_session_active() { return session.active; }

void terminal_write(const std::string& bytes) { write_all(kOutputFd, bytes.data(), bytes.size()); }

TerminalSize terminal_query_size() {
  struct winsize window {};
  for (int fd : {kOutputFd, kInputFd}) {
    if (ioctl(fd, TIOCGWINSZ, &window) == 0 && window.ws_col > 0 && window.ws_row > 0) {
      TerminalSize size = {window.ws_col, window.ws_row, 0, 0};
      if (window.ws_xpixel > 0 && window.ws_ypixel > 0) {
        size.cell_width = window.ws_xpixel / window.ws_col;
        size.cell_height = window.ws_ypixel / window.ws_row;
      }
      return size;
    }
  }
  return kFallbackSize;
}

uint16_t terminal_wait_key(void (*redraw)()) {
  if (session.keys == nullptr) return kBiosKeyEsc;
  for (;;) {
    TermKeyKey key;
    const TermKeyResult result = termkey_getkey(session.keys, &key);
    if (result == TERMKEY_RES_KEY) {
      const uint16_t word = terminal_key_to_bios_word(key);
      if (word != kNoBiosKey) return word;
      continue;
    }
    if (result == TERMKEY_RES_EOF || result == TERMKEY_RES_ERROR) return kBiosKeyEsc;
    // AGAIN: a prefix such as a lone Esc, complete once libtermkey's wait is over.
    const int timeout = result == TERMKEY_RES_AGAIN ? termkey_get_waittime(session.keys) : -1;
    switch (wait_for_input(timeout)) {
      case Wake::kQuit: return kBiosKeyEsc;
      case Wake::kResize: redraw(); break;
      case Wake::kInput: termkey_advisereadable(session.keys); break;
      case Wake::kSignal: break;
      case Wake::kTimeout:
        if (termkey_getkey_force(session.keys, &key) == TERMKEY_RES_KEY) {
          const uint16_t word = terminal_key_to_bios_word(key);
          if (word != kNoBiosKey) return word;
        }
        break;
    }
  }
}
