#include "platform/platform.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/bios.h"
#include "platform/display.h"
#include "platform/settings.h"

namespace {

volatile std::sig_atomic_t quit_requested = 0;
int quit_pipe[2] = {-1, -1};
char program_path[PATH_MAX];

void request_quit(int) {
  quit_requested = 1;
  const char wake = 1;
  [[maybe_unused]] const ssize_t written = write(quit_pipe[1], &wake, 1);
}

// A descriptor of 0, 1 or 2 that was closed at start-up would be taken by the next file
// opened (the quit pipe, a document), which would then be read as keys or written as
// the report: each is put on /dev/null first.
void open_closed_standard_descriptors() {
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    const int opened = open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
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
  if (platform_executable_path()[0] != '\0') argv[0] = program_path;
}

// Back-ends that take over a terminal must give it back on every way out, the
// assertion report and a missing font included.
void restore_text_mode() { bios_set_video_mode(kBiosModeText80x25); }

}  // namespace

void platform_start(int argc, char** argv) {
  open_closed_standard_descriptors();
  settings_read();
  display_start(settings.video);
  std::atexit(restore_text_mode);
  install_quit_signals();
  use_executable_path(argc, argv);
}

const char* platform_executable_path() {
  if (program_path[0] != '\0') return program_path;
  const ssize_t length = readlink("/proc/self/exe", program_path, sizeof program_path - 1);
  program_path[length > 0 ? length : 0] = '\0';
  return program_path;
}

bool platform_quit_requested() { return quit_requested != 0; }

int platform_quit_fd() { return quit_pipe[0]; }
