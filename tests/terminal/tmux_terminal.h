// A real terminal for tests: a private tmux server with one window of a given size.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace hanread_test {

bool tmux_available();

struct TmuxTerminal {
  // Runs command (through sh) in a fresh window of columns x rows.
  TmuxTerminal(int columns, int rows, const std::string& command);
  ~TmuxTerminal();
  TmuxTerminal(const TmuxTerminal&) = delete;
  TmuxTerminal& operator=(const TmuxTerminal&) = delete;

  // What the window shows, one line per row.
  std::string screen() const;
  // Keys as tmux names them: Down, Escape, C-c, x, ...
  void send_keys(const std::vector<std::string>& keys) const;
  void resize(int columns, int rows) const;
  // A tmux format of the window's pane, such as #{pane_tty}, expanded.
  std::string pane_format(const std::string& format) const;

  std::string socket;
};

// Polls until ready() holds, within a generous bound; false if it never does.
bool wait_until(const std::function<bool()>& ready);

}  // namespace hanread_test
