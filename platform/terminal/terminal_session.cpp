#include "platform/terminal/terminal_session.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <termios.h>
#include <termkey.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "platform/bios.h"
#include "platform/platform.h"
#include "platform/terminal/terminal_keys.h"

namespace {

constexpr int kInputFd = STDIN_FILENO;
constexpr int kOutputFd = STDOUT_FILENO;
constexpr TerminalSize kFallbackSize = {80, 24, 0, 0};
// Key names without a terminal type: the sequences every ANSI terminal sends.
constexpr const char* kPlainTerminal = "ansi";
constexpr std::size_t kReadChunk = 256;

constexpr const char* kEnterScreen = "\033[?1049h\033[?25l";
constexpr const char* kLeaveScreen = "\033[0m\033[?25h\033[?1049l";

// A kitty graphics query (a 1 x 1 image that is checked, never stored or shown), the
// text area's size in pixels, then the Primary Device Attributes: terminals answer in
// order, and every one answers the last, so its answer ends the wait.
constexpr const char* kAbilityQuestions = "\033_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\033\\\033[14t\033[c";
constexpr auto kAnswerWait = std::chrono::milliseconds(200);
constexpr long kSixelAttribute = 4;
constexpr long kPixelSizeReport = 4;
constexpr unsigned long kDeviceAttributesReply = '?' << 8 | 'c';
constexpr unsigned long kWindowReport = 't';
constexpr std::size_t kMostReplyArguments = 32;

struct Session {
  bool active;
  bool termios_saved;
  struct termios found_termios;
  struct termios raw_termios;
  TermKey* keys;
  struct sigaction previous_resize_action;
  struct sigaction previous_suspend_action;
  struct sigaction previous_ending_actions[NSIG];
  bool ending_watched[NSIG];
  // Messages on stderr would vanish with the alternate screen: they are held in a
  // memory file and shown after it. -1 when stderr is not held.
  int saved_stderr;
  int held_stderr;
};
Session session = {false, false, {}, {}, nullptr, {}, {}, {}, {}, -1, -1};

volatile std::sig_atomic_t redraw_wanted = 0;

// Everything from here to suspend may run in a signal handler: system calls only.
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

void write_text(const char* text) { write_all(kOutputFd, text, std::strlen(text)); }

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

void leave_screen() {
  write_text(kLeaveScreen);
  if (session.termios_saved) tcsetattr(kInputFd, TCSADRAIN, &session.found_termios);
}

void take_screen() {
  if (session.termios_saved) tcsetattr(kInputFd, TCSADRAIN, &session.raw_termios);
  write_text(kEnterScreen);
}

void give_back_screen() {
  leave_screen();
  release_stderr();
}

void restore_and_die(int signal_number) {
  give_back_screen();
  // The handler was reset on entry: the signal now ends the program as it would have.
  raise(signal_number);
}

void watch_suspension(struct sigaction* previous);

// Ctrl-Z or SIGTSTP: the terminal as it was found, then stopped as the signal stops
// a program; on SIGCONT the terminal is taken again and the page drawn anew.
void suspend(int) {
  const int saved_errno = errno;
  leave_screen();
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, nullptr);
  sigset_t suspension;
  sigemptyset(&suspension);
  sigaddset(&suspension, SIGTSTP);
  raise(SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &suspension, nullptr);
  // Continued.
  watch_suspension(nullptr);
  take_screen();
  redraw_wanted = 1;
  errno = saved_errno;
}

// A program started with SIGTSTP ignored has no shell that could bring it back: it
// is not suspended then.
void watch_suspension(struct sigaction* previous) {
  struct sigaction action {};
  action.sa_handler = suspend;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  if (previous != nullptr && (sigaction(SIGTSTP, nullptr, previous) != 0 || previous->sa_handler == SIG_IGN)) return;
  sigaction(SIGTSTP, &action, nullptr);
}

// Signals that the program handles itself (quit like ESC, ignored, redraw, suspend),
// and those whose default action does not end a process.
bool ends_process_unhandled(int signal_number) {
  for (int handled : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ, SIGWINCH, SIGTSTP, SIGCHLD, SIGCONT, SIGURG, SIGSTOP,
                      SIGTTIN, SIGTTOU, SIGKILL}) {
    if (signal_number == handled) return false;
  }
  // Numbers between the classic signals and the real-time ones belong to the C library.
  return signal_number < SIGSYS + 1 || (signal_number >= SIGRTMIN && signal_number <= SIGRTMAX);
}

// Every signal that would end the program first gives the terminal back; one that was
// ignored when the session began stays ignored.
void watch_ending_signals() {
  struct sigaction action {};
  action.sa_handler = restore_and_die;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    session.ending_watched[signal_number] = false;
    if (!ends_process_unhandled(signal_number)) continue;
    struct sigaction& previous = session.previous_ending_actions[signal_number];
    if (sigaction(signal_number, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
    session.ending_watched[signal_number] = sigaction(signal_number, &action, nullptr) == 0;
  }
}

void unwatch_ending_signals() {
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (session.ending_watched[signal_number]) {
      sigaction(signal_number, &session.previous_ending_actions[signal_number], nullptr);
    }
    session.ending_watched[signal_number] = false;
  }
}

void note_resize(int) { redraw_wanted = 1; }

void watch_resizes() {
  struct sigaction action {};
  action.sa_handler = note_resize;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &action, &session.previous_resize_action);
}

// Keys as they come, no echo, no line editing and no signal keys: Ctrl-C quits and
// Ctrl-Z suspends through the key reader.
struct termios raw_mode_of(struct termios mode) {
  mode.c_iflag &= ~static_cast<tcflag_t>(IXON | INLCR | ICRNL);
  mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN | ISIG);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  return mode;
}

// libtermkey reads the names of keys from the terminal's description; without TERM it
// knows only the sequences of ANSI terminals (its own reading of TERM would abort).
TermKey* open_key_reader() {
  const char* term = std::getenv("TERM");
  return termkey_new_abstract(term != nullptr && term[0] != '\0' ? term : kPlainTerminal, kTerminalKeyFlags);
}

enum class Wake { kInput, kTimeout, kRedraw, kQuit, kSignal };

// Sleeps until input, the timeout (-1: none), a redraw or a quit signal. The signals
// are blocked around the test of their flags and let in only by ppoll, so none can
// slip in between the test and the sleep (and a suspension never cuts into drawing).
Wake wait_for_input(int timeout_ms) {
  sigset_t blocked;
  sigset_t previous;
  sigemptyset(&blocked);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGTSTP}) sigaddset(&blocked, signal_number);
  sigprocmask(SIG_BLOCK, &blocked, &previous);
  Wake wake = Wake::kTimeout;
  if (platform_quit_requested()) {
    wake = Wake::kQuit;
  } else if (redraw_wanted != 0) {
    redraw_wanted = 0;
    wake = Wake::kRedraw;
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

// Hands what the keyboard sent to libtermkey; false at the end of input or on an error.
bool read_keyboard() {
  char bytes[kReadChunk];
  for (;;) {
    const ssize_t n = read(kInputFd, bytes, sizeof bytes);
    if (n > 0) {
      termkey_push_bytes(session.keys, bytes, static_cast<std::size_t>(n));
      return true;
    }
    if (n == 0 || errno != EINTR) return false;
  }
}

bool is_suspend_key(const TermKeyKey& key) {
  return key.type == TERMKEY_TYPE_UNICODE && (key.code.codepoint == 'z' || key.code.codepoint == 'Z') &&
         (key.modifiers & TERMKEY_KEYMOD_CTRL) != 0;
}

// A kitty graphics reply arrives as Alt-_ (ESC _), its text, then Alt-\ (ESC \).
struct KittyReply {
  bool open;
  std::string text;
};

bool is_alt_key(const TermKeyKey& key, char c) {
  return key.type == TERMKEY_TYPE_UNICODE && key.code.codepoint == c && (key.modifiers & TERMKEY_KEYMOD_ALT) != 0;
}

// Reads one key of the answers into replies; true once the last answer is in.
bool take_reply(const TermKeyKey& key, KittyReply* kitty, TerminalReplies* replies) {
  if (key.type == TERMKEY_TYPE_UNKNOWN_CSI) {
    long arguments[kMostReplyArguments];
    std::size_t count = kMostReplyArguments;
    unsigned long command = 0;
    if (termkey_interpret_csi(session.keys, &key, arguments, &count, &command) != TERMKEY_RES_KEY) return false;
    if (command == kWindowReport && count >= 3 && arguments[0] == kPixelSizeReport) {
      replies->height_pixels = static_cast<int>(arguments[1]);
      replies->width_pixels = static_cast<int>(arguments[2]);
    }
    if (command != kDeviceAttributesReply) return false;
    replies->answered = true;
    for (std::size_t i = 0; i < count; ++i) replies->sixel = replies->sixel || arguments[i] == kSixelAttribute;
    return true;
  }
  if (is_alt_key(key, '_')) {
    *kitty = {true, ""};
  } else if (kitty->open && is_alt_key(key, '\\')) {
    kitty->open = false;
    replies->kitty = replies->kitty || (kitty->text.rfind("G", 0) == 0 && kitty->text.find(";OK") != std::string::npos);
  } else if (kitty->open && key.type == TERMKEY_TYPE_UNICODE && key.code.codepoint < 0x80) {
    kitty->text += static_cast<char>(key.code.codepoint);
  }
  return false;
}

}  // namespace

bool terminal_session_begin() {
  if (session.active) return true;
  session.termios_saved = tcgetattr(kInputFd, &session.found_termios) == 0;
  session.raw_termios = raw_mode_of(session.found_termios);
  watch_resizes();
  // Without a terminal on standard input there is no keyboard to read.
  session.keys = isatty(kInputFd) ? open_key_reader() : nullptr;
  hold_stderr();
  watch_ending_signals();
  watch_suspension(&session.previous_suspend_action);
  session.active = true;
  take_screen();
  return true;
}

void terminal_session_end() {
  if (!session.active) return;
  if (session.keys != nullptr) termkey_destroy(session.keys);
  session.keys = nullptr;
  give_back_screen();
  unwatch_ending_signals();
  sigaction(SIGTSTP, &session.previous_suspend_action, nullptr);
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

TerminalReplies terminal_ask_abilities() {
  TerminalReplies replies{};
  if (session.keys == nullptr) return replies;
  write_text(kAbilityQuestions);
  const auto give_up = std::chrono::steady_clock::now() + kAnswerWait;
  KittyReply kitty{false, ""};
  for (;;) {
    TermKeyKey key;
    const TermKeyResult result = termkey_getkey(session.keys, &key);
    if (result == TERMKEY_RES_KEY) {
      if (take_reply(key, &kitty, &replies)) return replies;
      continue;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
    if (left.count() <= 0) return replies;
    const Wake wake = wait_for_input(static_cast<int>(left.count()));
    if (wake == Wake::kQuit || (wake == Wake::kInput && !read_keyboard())) return replies;
    // A redraw asked for now is of no use yet: the first page is still to come.
  }
}

namespace {

// Waits for a key, or when polling only takes one that is there (kNoBiosKey if none).
uint16_t next_key(uint16_t (*redraw)(), bool polling) {
  if (session.keys == nullptr) return kBiosKeyEsc;
  for (;;) {
    TermKeyKey key;
    const TermKeyResult result = termkey_getkey(session.keys, &key);
    if (result == TERMKEY_RES_KEY) {
      if (is_suspend_key(key)) {
        raise(SIGTSTP);
        continue;
      }
      const uint16_t word = terminal_key_to_bios_word(key);
      if (word != kNoBiosKey) return word;
      continue;
    }
    // AGAIN: a prefix such as a lone Esc, complete once libtermkey's wait is over.
    const bool prefix = result == TERMKEY_RES_AGAIN;
    const int timeout = prefix ? termkey_get_waittime(session.keys) : polling ? 0 : -1;
    switch (wait_for_input(timeout)) {
      case Wake::kQuit: return kBiosKeyEsc;
      case Wake::kRedraw:
        if (const uint16_t word = redraw(); word != kNoBiosKey) return word;
        break;
      case Wake::kInput:
        if (!read_keyboard()) return kBiosKeyEsc;
        break;
      case Wake::kSignal: break;
      case Wake::kTimeout:
        if (termkey_getkey_force(session.keys, &key) == TERMKEY_RES_KEY) {
          const uint16_t word = terminal_key_to_bios_word(key);
          if (word != kNoBiosKey) return word;
        }
        if (polling && !prefix) return kNoBiosKey;
        break;
    }
  }
}

}  // namespace

uint16_t terminal_wait_key(uint16_t (*redraw)()) { return next_key(redraw, false); }

uint16_t terminal_poll_key(uint16_t (*redraw)()) { return next_key(redraw, true); }
