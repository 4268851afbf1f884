/*
 * Drives a terminal by running the tmux program once per operation. The only state kept between
 * calls is the socket name, which leads each call to the same server. Keys and resizes return
 * without waiting for the program in the window to react, so callers poll the screen with
 * wait_until.
 */
#include "tests/terminal/tmux_terminal.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/common/program_run.h"

namespace hanread_test {

namespace {

constexpr const char* kTmux = "/usr/bin/tmux";
constexpr auto kWaitBound = std::chrono::seconds(30);
constexpr auto kWaitStep = std::chrono::milliseconds(50);

std::atomic<int> windows_opened{0};

RunResult tmux(const std::string& socket, std::vector<std::string> args) {
  // Server options must stand before the tmux command, hence the front; /dev/null keeps the user's
  // own configuration out.
  args.insert(args.begin(), {"-L", socket, "-f", "/dev/null"});
  return run_program(kTmux, {.args = args});
}

}  // namespace

bool tmux_available() { return access(kTmux, X_OK) == 0; }

// Process id and counter keep sockets apart: process 4321 gets hanread-test-4321-0, then
// hanread-test-4321-1.
TmuxTerminal::TmuxTerminal(int columns, int rows, const std::string& command)
    : socket("hanread-test-" + std::to_string(getpid()) + "-" + std::to_string(windows_opened++)) {
  tmux(socket, {"new-session", "-d", "-x", std::to_string(columns), "-y", std::to_string(rows), command});
}

// Ends the window's command too, even one still sleeping.
TmuxTerminal::~TmuxTerminal() { tmux(socket, {"kill-server"}); }

std::string TmuxTerminal::screen() const { return tmux(socket, {"capture-pane", "-p"}).out; }

void TmuxTerminal::send_keys(const std::vector<std::string>& keys) const {
  std::vector<std::string> args = {"send-keys"};
  args.insert(args.end(), keys.begin(), keys.end());
  tmux(socket, args);
}

void TmuxTerminal::resize(int columns, int rows) const {
  tmux(socket, {"resize-window", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

std::string TmuxTerminal::pane_format(const std::string& format) const {
  std::string value = tmux(socket, {"display-message", "-p", format}).out;
  while (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

bool wait_until(const std::function<bool()>& ready) {
  const auto give_up = std::chrono::steady_clock::now() + kWaitBound;
  while (!ready()) {
    // Checked only after a failed poll, so ready() runs at least once and a slow call can overrun
    // the bound.
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(kWaitStep);
  }
  return true;
}

}  // namespace hanread_test
