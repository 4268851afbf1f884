/*
 * Runs a private X server, and optionally a window manager, and drives and observes programs on
 * it. start_xvfb must succeed first: it puts the server's display into this process's environment,
 * from which later tools, programs and Xlib connections take it. Windows are found, captured and
 * sent input by running command-line tools through run_tool, while properties and close requests
 * go over short-lived Xlib connections. The two process ids kept here are shared state, so there
 * is one server and one window manager at a time, and stop_xvfb ends both. Waiting is done by
 * polling in fixed steps up to a limit.
 */
#include "x_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace x_session {

namespace {

constexpr auto kWaitStep = std::chrono::milliseconds(50);
// 200 steps of 50 ms give at least 10 seconds, plus the time each probe takes; the 400 exit steps
// give 20.
constexpr int kWindowWaitSteps = 200;
constexpr int kExitWaitSteps = 400;

// Above 0 only while there is a child to stop. The checks before each kill matter, because kill
// with 0 or -1 would signal a whole process group or every process it may reach.
pid_t xvfb_pid = -1;
pid_t window_manager_pid = -1;

void stop_window_manager() {
  if (window_manager_pid <= 0) return;
  kill(window_manager_pid, SIGTERM);
  waitpid(window_manager_pid, nullptr, 0);
  window_manager_pid = -1;
}

// The pointers borrow from argv's strings, so argv must outlive the result and stay unchanged. The
// closing null is the end mark posix_spawnp looks for.
std::vector<char*> c_arguments(const std::vector<std::string>& argv) {
  std::vector<char*> arguments;
  for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  return arguments;
}

// Reads byte by byte so that nothing after the newline is consumed. False means the pipe ended or
// failed before a newline; whatever had arrived is still in line.
bool read_line(int fd, std::string* line) {
  char c;
  while (read(fd, &c, 1) == 1) {
    if (c == '\n') return true;
    *line += c;
  }
  return false;
}

// An xwd dump: a header of big-endian 32-bit fields (its size first), the window
// name, the colour map, then the pixels in the server's byte order.
constexpr int kXwdPixmapWidth = 4;
// These indexes count 32-bit fields, not bytes: field 5 starts at byte 20.
constexpr int kXwdPixmapHeight = 5;
constexpr int kXwdByteOrder = 7;
constexpr int kXwdBitsPerPixel = 11;
constexpr int kXwdBytesPerLine = 12;
constexpr int kXwdRedMask = 14;
constexpr int kXwdGreenMask = 15;
constexpr int kXwdBlueMask = 16;
constexpr int kXwdColourCount = 19;
constexpr int kXwdFieldCount = 25;
constexpr std::size_t kXwdColourSize = 12;
constexpr uint32_t kMsbFirst = 1;

// The caller must have checked that bytes holds the field; there is no bounds check here.
uint32_t big_endian_field(const std::string& bytes, int index) {
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.data() + index * 4);
  return static_cast<uint32_t>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
}

// The 8-bit colour component under mask.
uint32_t component(uint32_t pixel, uint32_t mask) {
  // __builtin_ctz is undefined for 0, and the division below would be by zero.
  if (mask == 0) return 0;
  const int shift = __builtin_ctz(mask);
  const uint32_t value = (pixel & mask) >> shift;
  const uint32_t top = mask >> shift;
  // Scales to 0..255 whatever the mask's width: with mask 0xF800 the shift is 11 and top is 31, so
  // a value of 31 gives 255 and 15 gives 123.
  return value * 255 / top;
}

// Only the 32-bit pixels of a true-colour screen, as Xvfb's 24-bit screens have.
Picture parse_xwd(const std::string& bytes) {
  // Also catches the empty output of a capture that failed; callers see a picture without pixels.
  if (bytes.size() < kXwdFieldCount * 4) return {};
  // The header size already includes the window name. A header of 107 bytes with 256 colours puts
  // the pixels at 107 + 256 * 12 = 3179.
  const std::size_t start = big_endian_field(bytes, 0) + big_endian_field(bytes, kXwdColourCount) * kXwdColourSize;
  const uint32_t bits_per_pixel = big_endian_field(bytes, kXwdBitsPerPixel);
  // Rows are stepped by this stride rather than by width * 4, since a row may be padded.
  const std::size_t stride = big_endian_field(bytes, kXwdBytesPerLine);
  Picture picture;
  picture.width = static_cast<int>(big_endian_field(bytes, kXwdPixmapWidth));
  picture.height = static_cast<int>(big_endian_field(bytes, kXwdPixmapHeight));
  if (bits_per_pixel != 32 || bytes.size() < start + stride * picture.height) return {};
  const bool msb_first = big_endian_field(bytes, kXwdByteOrder) == kMsbFirst;
  const uint32_t masks[] = {big_endian_field(bytes, kXwdRedMask), big_endian_field(bytes, kXwdGreenMask),
                            big_endian_field(bytes, kXwdBlueMask)};
  picture.pixels.reserve(static_cast<std::size_t>(picture.width) * picture.height);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const auto* b = reinterpret_cast<const uint8_t*>(bytes.data() + start + y * stride + x * 4);
      const uint32_t pixel = msb_first ? static_cast<uint32_t>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3]
                                       : static_cast<uint32_t>(b[3]) << 24 | b[2] << 16 | b[1] << 8 | b[0];
      // Whatever the server's masks, a pixel ends up as 0xRRGGBB.
      picture.pixels.push_back(component(pixel, masks[0]) << 16 | component(pixel, masks[1]) << 8 |
                               component(pixel, masks[2]));
    }
  }
  return picture;
}

}  // namespace

bool xvfb_available() { return run_tool({"sh", "-c", "command -v Xvfb"}).status == 0; }

// -noreset: by default the server resets when its last client leaves, and refuses
// the next one for a moment.
std::string start_xvfb(int width, int height, int depth, ServerLife life) {
  // The server writes its display number to the write end once it is ready, so reading a line both
  // waits for the start and learns the number.
  int ready[2];
  if (pipe(ready) != 0) return "";
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
  const std::vector<std::string> argv = {"Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0", screen,
                                         "-nolisten", "tcp",
                                         life == ServerLife::kKeepsRunning ? "-noreset" : "-terminate"};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, ready[0]);
  std::vector<char*> arguments = c_arguments(argv);
  const int spawned = posix_spawnp(&xvfb_pid, "Xvfb", &actions, nullptr, arguments.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy has to go before the read; otherwise a server that dies early would never
  // produce end of file and read_line would hang.
  close(ready[1]);
  std::string number;
  const bool announced = spawned == 0 && read_line(ready[0], &number);
  close(ready[0]);
  if (!announced) {
    // A server that started but gave no number is still a child to be ended and reaped.
    stop_xvfb();
    return "";
  }
  const std::string display = ":" + number;
  setenv("DISPLAY", display.c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  return display;
}

void stop_xvfb(int signal_number) {
  // The window manager is a client of the server, so it goes first, while its display still
  // exists.
  stop_window_manager();
  if (xvfb_pid <= 0) return;
  kill(xvfb_pid, signal_number);
  // Waits without a limit, so signal_number must be one that ends the server.
  waitpid(xvfb_pid, nullptr, 0);
  xvfb_pid = -1;
}

void signal_xvfb(int signal_number) {
  // The id is kept and nothing is reaped, so stop_xvfb is still needed afterwards.
  if (xvfb_pid > 0) kill(xvfb_pid, signal_number);
}

namespace {

// A window manager that follows the desktop conventions names its check window on the
// root window.
bool screen_managed() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* value = nullptr;
  // Success is also returned when the property does not exist, with a count of 0; hence the count
  // check.
  const bool named = XGetWindowProperty(display, DefaultRootWindow(display),
                                        XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
                                        XA_WINDOW, &type, &format, &count, &remaining, &value) == Success &&
                     count == 1;
  if (value != nullptr) XFree(value);
  XCloseDisplay(display);
  return named;
}

}  // namespace

bool start_window_manager() {
  if (run_tool({"sh", "-c", "command -v jwm"}).status != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const std::vector<std::string> argv = {"jwm"};
  std::vector<char*> arguments = c_arguments(argv);
  const int spawned = posix_spawnp(&window_manager_pid, "jwm", &actions, nullptr, arguments.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    window_manager_pid = -1;
    return false;
  }
  // A successful spawn only means that the process exists; the property on the root window shows
  // that it has taken charge of the screen.
  for (int step = 0; step < kWindowWaitSteps; ++step) {
    if (screen_managed()) return true;
    std::this_thread::sleep_for(kWaitStep);
  }
  stop_window_manager();
  return false;
}

// Runs a tool to its end and collects its standard output; standard error is left as it was. The
// status stays -1 if the tool could not be spawned or was ended by a signal.
ToolRun run_tool(const std::vector<std::string>& argv) {
  int output[2];
  if (pipe(output) != 0) return {-1, ""};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, output[0]);
  posix_spawn_file_actions_addclose(&actions, output[1]);
  std::vector<char*> arguments = c_arguments(argv);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, arguments[0], &actions, nullptr, arguments.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With this copy open the read loop below would never see end of file. Reading comes before
  // waitpid because a tool that filled the pipe would block and never exit.
  close(output[1]);
  ToolRun run{-1, ""};
  char buffer[65536];
  ssize_t got;
  while ((got = read(output[0], buffer, sizeof buffer)) > 0) run.out.append(buffer, static_cast<std::size_t>(got));
  close(output[0]);
  int status = 0;
  if (spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  return run;
}

std::string window_of_process(pid_t pid) {
  for (int step = 0; step < kWindowWaitSteps; ++step) {
    const ToolRun search = run_tool({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)});
    std::istringstream ids(search.out);
    std::string window;
    // If several windows match, the first one listed is taken.
    if (ids >> window) return window;
    std::this_thread::sleep_for(kWaitStep);
  }
  return "";
}

// xwd asks the server for the pixels and nothing else; ImageMagick's import grabs the
// server and may wait for an expose that the grab itself holds back.
Picture capture_window(const std::string& window) {
  return parse_xwd(run_tool({"xwd", "-silent", "-id", window}).out);
}

Picture capture_until(const std::string& window, int tries, std::chrono::milliseconds step,
                      const std::function<bool(const Picture&)>& done) {
  // The last picture is returned whether or not done accepted it, and done is also given the empty
  // pictures of failed captures. With 40 tries there are 39 pauses.
  Picture picture;
  for (int attempt = 0; attempt < tries; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(step);
    picture = capture_window(window);
    if (done(picture)) break;
  }
  return picture;
}

std::string window_title(const std::string& window) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return "";
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* value = nullptr;
  std::string title;
  // Counted in 32-bit units, so up to 4096 bytes of title.
  constexpr long kLongestTitle = 1024;
  if (XGetWindowProperty(display, static_cast<Window>(std::strtoul(window.c_str(), nullptr, 0)),
                         XInternAtom(display, "_NET_WM_NAME", False), 0, kLongestTitle, False,
                         XInternAtom(display, "UTF8_STRING", False), &type, &format, &count, &remaining,
                         &value) == Success &&
      value != nullptr) {
    title.assign(reinterpret_cast<const char*>(value), count);
  }
  if (value != nullptr) XFree(value);
  XCloseDisplay(display);
  return title;
}

void press_key(const std::string& window, const std::string& key) {
  // The key goes to whichever window has the focus, so the focus is moved first and --sync waits
  // for it.
  run_tool({"xdotool", "windowfocus", "--sync", window, "key", key});
}

void click(const std::string& window, int x, int y, int button) {
  // x and y are relative to the window's top left corner.
  run_tool({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y), "click",
            std::to_string(button)});
}

bool send_close_request(const std::string& window) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = static_cast<Window>(std::strtoul(window.c_str(), nullptr, 0));
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the event goes to the client that created the window. A nonzero
  // result does not say that the program acted on it.
  const Status sent = XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
  XCloseDisplay(display);
  return sent != 0;
}

// The fields of /proc/PID/stat after the command name (which may hold spaces), from
// field 3, the state, on.
std::istringstream process_fields(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The last parenthesis is sought because the name may contain one: "42 (a) b) S 1" yields "S 1".
  const std::size_t name_end = line.rfind(')');
  return std::istringstream(name_end == std::string::npos ? "" : line.substr(name_end + 2));
}

bool wait_for_exit(pid_t pid) {
  for (int step = 0; step < kExitWaitSteps; ++step) {
    std::string state;
    process_fields(pid) >> state;
    // A child that has exited stays a zombie until its parent reaps it, so Z counts as gone and
    // reaping is left to the caller. An empty state means there is no such process.
    if (state == "Z" || state.empty()) return true;
    std::this_thread::sleep_for(kWaitStep);
  }
  kill(pid, SIGKILL);
  return false;
}

long cpu_ticks(pid_t pid) {
  std::istringstream fields = process_fields(pid);
  std::string field;
  long utime = 0;
  long stime = 0;
  // Numbering starts at 3 to match the stream's first field; 14 and 15 are user and system time in
  // clock ticks. A process that is gone gives 0.
  for (int number = 3; number <= 15 && fields >> field; ++number) {
    if (number == 14) utime = std::stol(field);
    if (number == 15) stime = std::stol(field);
  }
  return utime + stime;
}

}  // namespace x_session
