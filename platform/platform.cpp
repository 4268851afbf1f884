#include "platform/platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/bios.h"
#include "platform/display.h"
#include "platform/key_script.h"
#include "platform/snapshot.h"
#include "platform/terminal/terminal_picture.h"

namespace {

volatile std::sig_atomic_t quit_requested = 0;
int quit_pipe[2] = {-1, -1};
char program_path[PATH_MAX];

void request_quit(int) {
  quit_requested = 1;
  const char wake = 1;
  [[maybe_unused]] const ssize_t written = write(quit_pipe[1], &wake, 1);
}

// Without SA_RESTART a blocking key read returns early, and the keyboard stand-in
// turns the request into ESC so that the driver's own shutdown runs.
void install_quit_signals() {
  if (pipe2(quit_pipe, O_CLOEXEC | O_NONBLOCK) != 0) quit_pipe[0] = quit_pipe[1] = -1;
  struct sigaction action {};
  action.sa_handler = request_quit;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal_number, &action, nullptr);
  // Over a file-size limit a write must fail (EFBIG) and the bookmark save report it,
  // rather than the signal ending the program in the middle of the save.
  std::signal(SIGXFSZ, SIG_IGN);
}

// DOS handed a program its full path; the data files are found beside the real
// program whatever directory or link it was started through.
void use_executable_path(int argc, char** argv) {
  if (argc < 1) return;
  const ssize_t length = readlink("/proc/self/exe", program_path, sizeof program_path - 1);
  if (length <= 0) return;
  program_path[length] = '\0';
  argv[0] = program_path;
}

// Back-ends that take over a terminal must give it back on every way out, the
// assertion report and a missing font included.
void restore_text_mode() { bios_set_video_mode(kBiosModeText80x25); }

[[noreturn]] void refuse_setting(const char* message, const char* value) {
  std::fprintf(stderr, "hanread: %s: %s\n", message, value);
  std::exit(kExitBadSetting);
}

void read_palette_setting() {
  const char* palette = std::getenv("HANREAD_PALETTE");
  if (palette == nullptr) return;
  if (!display_parse_palette(palette, &display_palette)) {
    refuse_setting("HANREAD_PALETTE must be INK,PAPER as RRGGBB,RRGGBB", palette);
  }
}

void read_key_setting() {
  const char* keys = std::getenv("HANREAD_KEYS");
  if (keys == nullptr) return;
  std::vector<uint16_t> words;
  std::string bad_token;
  if (!key_script_parse(keys, &words, &bad_token)) refuse_setting("HANREAD_KEYS holds an unknown key", bad_token.c_str());
  key_script_install(std::move(words));
}

void read_snapshot_setting() {
  const char* directory = std::getenv("HANREAD_SNAPSHOTS");
  if (directory == nullptr || directory[0] == '\0') return;
  struct stat info;
  if (stat(directory, &info) != 0 || !S_ISDIR(info.st_mode) || access(directory, W_OK) != 0) {
    refuse_setting("HANREAD_SNAPSHOTS is not a writable directory", directory);
  }
  snapshot_set_directory(directory);
}

// Checked whichever display is chosen, so that a typo fails at once and not only on
// the day the terminal display is used.
void read_terminal_graphics_setting() {
  const char* setting = std::getenv("HANREAD_TERM_GRAPHICS");
  TerminalGraphics graphics;
  if (setting != nullptr && setting[0] != '\0' && !terminal_parse_graphics(setting, &graphics)) {
    std::fprintf(stderr, "hanread: HANREAD_TERM_GRAPHICS=%s is not a picture kind; use kitty, sixel or symbols\n",
                 setting);
    std::exit(kExitBadSetting);
  }
}

}  // namespace

void platform_start(int argc, char** argv) {
  read_palette_setting();
  read_key_setting();
  read_snapshot_setting();
  read_terminal_graphics_setting();
  display_start(std::getenv("HANREAD_VIDEO"));
  std::atexit(restore_text_mode);
  install_quit_signals();
  use_executable_path(argc, argv);
}

bool platform_quit_requested() { return quit_requested != 0; }

int platform_quit_fd() { return quit_pipe[0]; }
