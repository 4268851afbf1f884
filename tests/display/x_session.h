// A private X server for tests of real windows: Xvfb on a display number it picks
// itself, the X tools that look at and drive its windows (xdotool, xwd), and a
// window manager's close request.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace x_session {

// False when Xvfb is not installed.
bool xvfb_available();

// Starts Xvfb with one screen of width x height, depth bits a pixel, and waits until it
// accepts clients; makes it the display of this process and its children (DISPLAY set,
// WAYLAND_DISPLAY removed, which SDL and kitty would prefer). Empty on failure.
// The server normally keeps running when its last client leaves; kEndsWithLastClient
// has it end there instead (the moment a server without -noreset would reset).
constexpr int kTrueColourDepth = 24;
enum class ServerLife { kKeepsRunning, kEndsWithLastClient };
std::string start_xvfb(int width, int height, int depth = kTrueColourDepth,
                       ServerLife life = ServerLife::kKeepsRunning);
// Ends the server with the signal (SIGKILL: at once, without a word to its clients).
void stop_xvfb(int signal_number = SIGTERM);
// Sends the server a signal and leaves it be (SIGSTOP freezes it, SIGCONT thaws it).
void signal_xvfb(int signal_number);

// Starts a window manager (jwm) on the server, for what only a window manager carries
// out, such as full screen, and waits until it manages the screen; false when none is
// installed or it never does. stop_xvfb ends it first.
bool start_window_manager();

struct ToolRun {
  int status;
  std::string out;
};
// Runs an X tool (argv[0] searched in PATH) and collects its standard output.
ToolRun run_tool(const std::vector<std::string>& argv);

// The id of the window that process pid shows, waiting until it is mapped; "" if it
// never is.
std::string window_of_process(pid_t pid);

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0xRRGGBB, row by row
};
// The window's pixels as the X server holds them.
Picture capture_window(const std::string& window);
// Captures the window until done(picture) holds, at most tries times with step between
// them, and returns the last picture taken.
Picture capture_until(const std::string& window, int tries, std::chrono::milliseconds step,
                      const std::function<bool(const Picture&)>& done);

// The window's title (_NET_WM_NAME, UTF-8).
std::string window_title(const std::string& window);

// Focuses the window and types one key (an xdotool key name).
void press_key(const std::string& window, const std::string& key);

// Moves the pointer to x, y in the window and presses and releases a mouse button
// there (1 the left button, 4 and 5 the wheel up and down).
void click(const std::string& window, int x, int y, int button);

// What a window manager sends when the user clicks the close button:
// WM_PROTOCOLS / WM_DELETE_WINDOW.
bool send_close_request(const std::string& window);

// Waits (a generous bound) until process pid has ended, without reaping it; false,
// with the process killed, if it never does.
bool wait_for_exit(pid_t pid);

// CPU time (user + system) that process pid has used, in clock ticks.
long cpu_ticks(pid_t pid);

}  // namespace x_session
