#include "platform/sdl/sdl_x11.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "platform/sdl/sdl_wake.h"
#include "platform/settings.h"
#include "platform/user_dirs.h"

namespace {

constexpr int kErrorTextSize = 256;
constexpr int kUnmapWaitMilliseconds = 1000;

Window watched_window = 0;
int connection_fd = -1;
std::atomic<bool> error_seen{false};
std::atomic<bool> connection_lost{false};

// Xlib allows no requests here; XGetErrorText reads only the local error database. The
// quit request is for errors that come without a DestroyNotify.
int report_error(Display* display, XErrorEvent* error) {
  if (!error_seen.exchange(true)) {
    char text[kErrorTextSize];
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "hanread: X error (%s, request %d); quitting\n", text, error->request_code);
  }
  sdl_wake_request_quit();
  return 0;
}

// Called by Xlib, on whichever thread saw it, when a connection breaks. The dead
// connection's descriptor stays readable, so a key wait polling it wakes and sees the
// mark; nothing is pushed into SDL, whose wake-up would write to the same server.
int report_lost_connection(Display*) {
  if (!connection_lost.exchange(true)) std::fprintf(stderr, "hanread: lost the connection to the X server; quitting\n");
  return 0;
}

// Xlib exits after the handler above unless this returns; the failed call then
// returns, and later calls on the connection do nothing.
void keep_running(Display*, void*) {}

// What SDL tells of the window's X11 side; false when it is not on X11.
bool x11_info_of(SDL_Window* window, SDL_SysWMinfo* info) {
  SDL_VERSION(&info->version);
  return SDL_GetWindowWMInfo(window, info) && info->subsystem == SDL_SYSWM_X11;
}

// The watch over the end: a thread that waits for the end to be done.
std::mutex end_mutex;
std::thread end_watch;
int end_pipe[2] = {-1, -1};
// From the window's watch to the end of the display's use: what may be left.
bool display_in_use = false;

// Writes to the cut connection fail instead of ending the process.
void leave_display() {
  std::signal(SIGPIPE, SIG_IGN);
  std::fprintf(stderr, "hanread: the X server has not answered for %d s; leaving it\n", kDisplayAnswerMs / 1000);
  connection_lost = true;
  shutdown(connection_fd, SHUT_RDWR);
}

void watch_the_end() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDisplayAnswerMs);
  pollfd done = {end_pipe[0], POLLIN, 0};
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const int ready = poll(&done, 1, static_cast<int>(std::max<long>(left.count(), 0)));
    if (ready > 0) return;
    if (ready == 0) break;
    if (errno != EINTR) return;
  }
  leave_display();
}

// True where libX11 already has a cache directory for the table, or keeps none.
bool compose_cache_settled() {
  if (geteuid() == 0 || getuid() != geteuid() || getgid() != getegid()) return true;
  if (std::getenv("XCOMPOSECACHE") != nullptr) return true;
  const char* home = std::getenv("HOME");
  return home != nullptr && access((std::string(home) + "/.compose-cache").c_str(), F_OK) == 0;
}

}  // namespace

void sdl_x11_bound_the_end() {
  std::lock_guard<std::mutex> lock(end_mutex);
  if (end_watch.joinable() || !display_in_use || connection_lost) return;
  if (end_pipe[0] < 0 && pipe2(end_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  // A mark left by an earlier end.
  for (char mark; read(end_pipe[0], &mark, 1) == 1;) {
  }
  end_watch = std::thread(watch_the_end);
}

void sdl_x11_end_done() {
  std::lock_guard<std::mutex> lock(end_mutex);
  display_in_use = false;
  if (!end_watch.joinable()) return;
  const char mark = 'd';
  [[maybe_unused]] const ssize_t written = write(end_pipe[1], &mark, 1);
  end_watch.join();
}

void sdl_x11_keep_compose_table() {
  if (settings.cache_home == nullptr || compose_cache_settled()) return;
  const std::string directory = std::string(settings.cache_home) + "/hanread/compose";
  if (make_private_directories(directory.c_str()) == 0) setenv("XCOMPOSECACHE", directory.c_str(), 0);
}

void sdl_x11_watch_window(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!x11_info_of(window, &info)) return;
  watched_window = info.info.x11.window;
  connection_fd = ConnectionNumber(info.info.x11.display);
  {
    std::lock_guard<std::mutex> lock(end_mutex);
    display_in_use = true;
  }
  XSetErrorHandler(report_error);
  XSetIOErrorHandler(report_lost_connection);
  XSetIOErrorExitHandler(info.info.x11.display, keep_running, nullptr);
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

bool sdl_x11_window_destroyed(const SDL_Event& event) {
  if (event.type != SDL_SYSWMEVENT || event.syswm.msg->subsystem != SDL_SYSWM_X11) return false;
  const XEvent& x_event = event.syswm.msg->msg.x11.event;
  return x_event.type == DestroyNotify && watched_window != 0 && x_event.xdestroywindow.window == watched_window;
}

void sdl_x11_hide_window(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!x11_info_of(window, &info)) return;
  Display* display = info.info.x11.display;
  XWindowAttributes attributes;
  if ((SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN) == 0 || connection_lost ||
      XGetWindowAttributes(display, info.info.x11.window, &attributes) == 0 || attributes.map_state == IsUnmapped) {
    return;
  }
  XWithdrawWindow(display, info.info.x11.window, DefaultScreen(display));
  XFlush(display);
  for (;;) {
    SDL_PumpEvents();
    if ((SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN) == 0 || connection_lost || error_seen) return;
    // A window unmapped by someone else meanwhile reports nothing more; SDL then
    // looks for itself.
    pollfd watched = {ConnectionNumber(display), POLLIN, 0};
    const int ready = poll(&watched, 1, kUnmapWaitMilliseconds);
    if (ready == 0 || (ready < 0 && errno != EINTR)) return;
  }
}

int sdl_x11_connection_fd() { return connection_fd; }

bool sdl_x11_connection_lost() { return connection_lost; }

bool sdl_x11_error_seen() { return error_seen; }
