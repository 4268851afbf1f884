#include "platform/terminal/terminal_session.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <termkey.h>
#include <unistd.h>

#include <algorithm>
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
// Local terminals answer within 7 ms (kitty drawing in software; tmux and xterm within
// 2 ms): the first page waits this long. Later answers, as over a slow link, are still
// taken while keys are read, and the page is drawn again if they change it.
constexpr auto kAnswerWait = std::chrono::milliseconds(30);
// Until every question is answered, or this long after asking, an ESC waits this long
// for the rest of an answer before it counts as the Esc key.
constexpr auto kAnswersAwaited = std::chrono::milliseconds(1000);
constexpr int kAnswerEscapeWaitMs = 250;
// An answer left open (garbage, a lost end) takes no more keys once this long has
// passed since its last part.
constexpr auto kOpenAnswerLife = std::chrono::milliseconds(kAnswerEscapeWaitMs);
// Keys typed while the first page waits for the answers are kept for the key wait.
constexpr int kHeldKeys = 16;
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
// While the session is on, the terminal's size is asked of the pty again only after a
// resize (every one sends SIGWINCH) or a return from suspension, not for every page.
volatile std::sig_atomic_t size_known = 0;
TerminalSize known_size = kFallbackSize;

using Clock = std::chrono::steady_clock;

// A kitty graphics reply arrives as Alt-_ (ESC _), its text, then Alt-\ (ESC \).
struct KittyReply {
  bool open;
  Clock::time_point last_part;
  std::string text;
};

// The answers to the questions, taken whenever they come.
struct Answers {
  bool asked;
  bool complete;  // the Primary Device Attributes came: nothing more will
  Clock::time_point asked_at;
  int default_escape_wait_ms;
  KittyReply kitty;
  TerminalReplies replies;
  TermKeyKey held[kHeldKeys];
  int held_count;
  int held_next;
};
Answers answers{};

// Everything from here to suspend may run in a signal handler: system calls only.

// Once the run is ending (a quit signal, or a signal that ends the process), nobody may
// be reading the terminal any more: what is still written gets until a deadline,
// through a descriptor of its own that never blocks, and is dropped after it. A write
// that blocked is cut by the quit signal itself (its handler does not restart calls).
constexpr long kEndingWriteMs = 400;
constexpr int kStreams = 3;
volatile std::sig_atomic_t ending = 0;
int unblocked_fds[kStreams] = {-1, -1, -1};
long ending_deadline_ms = -1;
bool output_stuck = false;

long monotonic_ms() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

bool run_ending() { return ending != 0 || platform_quit_requested(); }

// The same terminal or pipe opened anew without blocking; a file never blocks.
int unblocked_fd(int fd) {
  if (fd < 0 || fd >= kStreams) return fd;
  if (unblocked_fds[fd] >= 0) return unblocked_fds[fd];
  struct stat found {};
  if (fstat(fd, &found) != 0 || S_ISREG(found.st_mode)) return fd;
  char path[32] = "/proc/self/fd/0";
  path[sizeof "/proc/self/fd/" - 1] = static_cast<char>('0' + fd);
  unblocked_fds[fd] = open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  return unblocked_fds[fd] >= 0 ? unblocked_fds[fd] : fd;
}

void write_until_deadline(int fd, const char* bytes, std::size_t length) {
  if (ending_deadline_ms < 0) ending_deadline_ms = monotonic_ms() + kEndingWriteMs;
  const int out = unblocked_fd(fd);
  std::size_t done = 0;
  while (done < length && !output_stuck) {
    const ssize_t written = write(out, bytes + done, length - done);
    if (written > 0) {
      done += static_cast<std::size_t>(written);
      continue;
    }
    if (written < 0 && errno != EINTR && errno != EAGAIN) return;
    const long left = ending_deadline_ms - monotonic_ms();
    struct pollfd room = {out, POLLOUT, 0};
    if (left <= 0 || (poll(&room, 1, static_cast<int>(left)) == 0)) output_stuck = true;
  }
}

void write_all(int fd, const char* bytes, std::size_t length) {
  std::size_t done = 0;
  while (done < length) {
    if (run_ending()) {
      write_until_deadline(fd, bytes + done, length - done);
      return;
    }
    const ssize_t written = write(fd, bytes + done, length - done);
    if (written > 0) {
      done += static_cast<std::size_t>(written);
    } else if (written < 0 && errno != EINTR) {
      return;
    }
  }
}

// Output that could not be written in time will not be: the report and messages after
// the session must not hang the exit either.
void unblock_standard_streams() {
  if (!output_stuck) return;
  for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    const int out = unblocked_fd(fd);
    if (out != fd) dup2(out, fd);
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

// A terminal nobody reads would never drain: an ending run sets the mode at once.
void leave_screen() {
  write_text(kLeaveScreen);
  if (session.termios_saved) tcsetattr(kInputFd, run_ending() ? TCSANOW : TCSADRAIN, &session.found_termios);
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
  ending = 1;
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
  size_known = 0;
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

void note_resize(int) {
  size_known = 0;
  redraw_wanted = 1;
}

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

bool is_alt_key(const TermKeyKey& key, char c) {
  return key.type == TERMKEY_TYPE_UNICODE && key.code.codepoint == c && (key.modifiers & TERMKEY_KEYMOD_ALT) != 0;
}

// A reported text area beyond what any screen has is no report.
int reported_pixels(long value) { return value > 0 && value <= kTerminalMostPixels ? static_cast<int>(value) : 0; }

bool take_csi_reply(const TermKeyKey& key, TerminalReplies* replies) {
  long arguments[kMostReplyArguments];
  std::size_t count = kMostReplyArguments;
  unsigned long command = 0;
  if (termkey_interpret_csi(session.keys, &key, arguments, &count, &command) != TERMKEY_RES_KEY) return false;
  if (command == kWindowReport && count >= 3 && arguments[0] == kPixelSizeReport) {
    replies->height_pixels = reported_pixels(arguments[1]);
    replies->width_pixels = reported_pixels(arguments[2]);
    return true;
  }
  if (command != kDeviceAttributesReply) return false;
  replies->answered = true;
  for (std::size_t i = 0; i < count; ++i) replies->sixel = replies->sixel || arguments[i] == kSixelAttribute;
  return true;
}

// A part of a kitty reply; the text between its ends is kept short.
bool take_kitty_part(const TermKeyKey& key, KittyReply* kitty, TerminalReplies* replies) {
  constexpr std::size_t kLongestKittyReply = 64;
  const Clock::time_point now = Clock::now();
  if (kitty->open && now - kitty->last_part > kOpenAnswerLife) kitty->open = false;
  if (is_alt_key(key, '_')) {
    *kitty = {true, now, ""};
    return true;
  }
  if (!kitty->open) return false;
  kitty->last_part = now;
  if (is_alt_key(key, '\\')) {
    kitty->open = false;
    replies->kitty = replies->kitty || (kitty->text.rfind("G", 0) == 0 && kitty->text.find(";OK") != std::string::npos);
    return true;
  }
  if (key.type != TERMKEY_TYPE_UNICODE || key.code.codepoint >= 0x80) return false;
  if (kitty->text.size() < kLongestKittyReply) kitty->text += static_cast<char>(key.code.codepoint);
  return true;
}

// Whether the key is (part of) an answer to the questions, taken into the replies.
bool take_answer(const TermKeyKey& key) {
  if (!answers.asked) return false;
  const bool taken = key.type == TERMKEY_TYPE_UNKNOWN_CSI ? take_csi_reply(key, &answers.replies)
                                                          : take_kitty_part(key, &answers.kitty, &answers.replies);
  if (answers.replies.answered) answers.complete = true;
  return taken;
}

// An ESC waits longer for the rest of an answer while answers may still come.
void set_escape_wait() {
  const bool awaited = answers.asked && !answers.complete && Clock::now() - answers.asked_at < kAnswersAwaited;
  termkey_set_waittime(session.keys, awaited ? kAnswerEscapeWaitMs : answers.default_escape_wait_ms);
}

bool same_replies(const TerminalReplies& a, const TerminalReplies& b) {
  return a.answered == b.answered && a.sixel == b.sixel && a.kitty == b.kitty && a.width_pixels == b.width_pixels &&
         a.height_pixels == b.height_pixels;
}

// The BIOS word of a key, or kNoBiosKey for one that is none: an answer (the page is
// drawn again when it changes what the terminal is known to show), Ctrl-Z (which
// suspends), a key the PC has no word for.
uint16_t key_word(const TermKeyKey& key, uint16_t (*redraw)()) {
  const TerminalReplies before = answers.replies;
  if (take_answer(key)) return same_replies(before, answers.replies) ? kNoBiosKey : redraw();
  if (is_suspend_key(key)) {
    raise(SIGTSTP);
    return kNoBiosKey;
  }
  return terminal_key_to_bios_word(key);
}

void hold_key(const TermKeyKey& key) {
  if (answers.held_count < kHeldKeys) answers.held[answers.held_count++] = key;
}

bool next_held_key(TermKeyKey* key) {
  if (answers.held_next >= answers.held_count) return false;
  *key = answers.held[answers.held_next++];
  return true;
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
  size_known = 0;
  take_screen();
  return true;
}

void terminal_session_end() {
  if (!session.active) return;
  if (session.keys != nullptr) termkey_destroy(session.keys);
  session.keys = nullptr;
  give_back_screen();
  unblock_standard_streams();
  unwatch_ending_signals();
  sigaction(SIGTSTP, &session.previous_suspend_action, nullptr);
  sigaction(SIGWINCH, &session.previous_resize_action, nullptr);
  session.active = false;
}

bool terminal_session_active() { return session.active; }

void terminal_write(const std::string& bytes) { write_all(kOutputFd, bytes.data(), bytes.size()); }

namespace {

TerminalSize size_of_pty() {
  struct winsize window {};
  for (int fd : {kOutputFd, kInputFd}) {
    if (ioctl(fd, TIOCGWINSZ, &window) == 0 && window.ws_col > 0 && window.ws_row > 0) {
      TerminalSize size = {std::min<int>(window.ws_col, kTerminalMostCells),
                           std::min<int>(window.ws_row, kTerminalMostCells), 0, 0};
      if (reported_pixels(window.ws_xpixel) > 0 && reported_pixels(window.ws_ypixel) > 0) {
        size.cell_width = window.ws_xpixel / window.ws_col;
        size.cell_height = window.ws_ypixel / window.ws_row;
      }
      return size;
    }
  }
  return kFallbackSize;
}

}  // namespace

// Taken as known before the pty is asked, so that a resize while it is asked asks again.
TerminalSize terminal_query_size() {
  if (!session.active) return size_of_pty();
  if (size_known == 0) {
    size_known = 1;
    known_size = size_of_pty();
  }
  return known_size;
}

TerminalReplies terminal_ask_abilities() {
  if (session.keys == nullptr) return TerminalReplies{};
  answers = Answers{};
  answers.asked = true;
  answers.asked_at = Clock::now();
  answers.default_escape_wait_ms = termkey_get_waittime(session.keys);
  set_escape_wait();
  write_text(kAbilityQuestions);
  const auto give_up = answers.asked_at + kAnswerWait;
  while (!answers.complete) {
    TermKeyKey key;
    const TermKeyResult result = termkey_getkey(session.keys, &key);
    if (result == TERMKEY_RES_KEY) {
      if (!take_answer(key)) hold_key(key);
      continue;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - Clock::now());
    if (left.count() <= 0) break;
    const Wake wake = wait_for_input(static_cast<int>(left.count()));
    if (wake == Wake::kQuit || (wake == Wake::kInput && !read_keyboard())) break;
    // A redraw asked for now is of no use yet: the first page is still to come.
  }
  return answers.replies;
}

const TerminalReplies& terminal_replies() { return answers.replies; }

namespace {

// Waits for a key, or when polling only takes one that is there (kNoBiosKey if none).
uint16_t next_key(uint16_t (*redraw)(), bool polling) {
  if (session.keys == nullptr) return kBiosKeyEsc;
  for (;;) {
    TermKeyKey key;
    set_escape_wait();
    const TermKeyResult result = next_held_key(&key) ? TERMKEY_RES_KEY : termkey_getkey(session.keys, &key);
    if (result == TERMKEY_RES_KEY) {
      const uint16_t word = key_word(key, redraw);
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
          const uint16_t word = key_word(key, redraw);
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
