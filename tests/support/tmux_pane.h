// A tmux server of its own (a unique -L socket, no user configuration) with
// one pane of a given size, for tests that run our programs in a real
// terminal. The server is killed when the object goes. WaitUntil is the
// polling wait these tests read the pane (or a file the pane writes) with.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace terminal_testing {

// Runs a program (no shell) and gives its standard output; status is the wait status.
std::string RunTool(const std::vector<std::string>& argv, int* status = nullptr);

bool TmuxAvailable();

// Asks `ready` every `every` until it holds; false when it still does not once `limit` is up.
bool WaitUntil(const std::function<bool()>& ready, std::chrono::milliseconds limit,
               std::chrono::milliseconds every = std::chrono::milliseconds(20));

class TmuxPane {
 public:
  TmuxPane(int columns, int rows, const std::string& shell_command);
  ~TmuxPane();
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  // The pane's rows, with SGR sequences when `escapes`.
  std::vector<std::string> Capture(bool escapes = false) const;
  // tmux key names (Up, F10, Escape, C-c) or, with literal, text.
  void SendKeys(const std::vector<std::string>& keys, bool literal = false) const;
  void Resize(int columns, int rows) const;
  // A tmux format of the pane, e.g. "#{cursor_flag}".
  std::string Display(const std::string& format) const;

 private:
  std::vector<std::string> Tmux(std::vector<std::string> args) const;
  std::string socket_;
};

// Whether any captured row holds `text`.
bool Shows(const std::vector<std::string>& rows, const std::string& text);
// Captured rows, one a line, for a failure message.
std::string Dump(const std::vector<std::string>& rows);

}  // namespace terminal_testing
