#include "tmux_pane.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "spawn_process.h"

namespace terminal_testing {

std::string RunTool(const std::vector<std::string>& argv, int* status) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  platform::SpawnRequest request;
  request.argv = argv;
  request.search_path = true;
  request.input = platform::kNullDevice;
  request.output = out[1];
  request.inherit_open_descriptors = true;
  const pid_t pid = platform::Spawn(request);
  ::close(out[1]);
  std::string text;
  if (pid > 0) {
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
      if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  int wait_status = 127 << 8;
  if (pid > 0) ::waitpid(pid, &wait_status, 0);
  if (status) *status = wait_status;
  return text;
}

bool TmuxAvailable() {
  int status = 0;
  RunTool({"tmux", "-V"}, &status);
  return platform::ExitCodeOf(status) == 0;
}

bool WaitUntil(const std::function<bool()>& ready, std::chrono::milliseconds limit, std::chrono::milliseconds every) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (ready()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(every);
  }
}

TmuxPane::TmuxPane(int columns, int rows, const std::string& shell_command) {
  static std::atomic<int> counter{0};
  socket_ = "qbx-terminal-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  // A server started inside a tmux session of the person running the tests
  // must not take anything from it.
  ::unsetenv("TMUX");
  Tmux({"new-session", "-d", "-s", "probe", "-x", std::to_string(columns), "-y", std::to_string(rows), shell_command});
}

// What runs in a pane ends with the server's hang-up. What is still there
// after a grace (a sanitizer's leak check at exit, caught by the hang-up,
// spins for ever) is killed, so that no test leaves a process behind. Each
// pane's command leads a session and a process group of its own.
TmuxPane::~TmuxPane() {
  std::vector<pid_t> groups;
  for (const std::string& pid : Tmux({"list-panes", "-a", "-F", "#{pane_pid}"})) {
    char* end = nullptr;
    const long number = std::strtol(pid.c_str(), &end, 10);
    if (number > 1 && end && *end == '\0') groups.push_back(static_cast<pid_t>(number));
  }
  Tmux({"kill-server"});
  for (const pid_t group : groups) {
    if (!WaitUntil([group] { return ::kill(-group, 0) != 0; }, std::chrono::seconds(3), std::chrono::milliseconds(20)))
      ::kill(-group, SIGKILL);
  }
}

std::vector<std::string> TmuxPane::Tmux(std::vector<std::string> args) const {
  args.insert(args.begin(), {"tmux", "-L", socket_, "-f", "/dev/null"});
  std::istringstream lines(RunTool(args));
  std::vector<std::string> result;
  for (std::string line; std::getline(lines, line);) result.push_back(line);
  return result;
}

std::vector<std::string> TmuxPane::Capture(bool escapes) const {
  std::vector<std::string> args = {"capture-pane", "-p", "-t", "probe"};
  if (escapes) args.push_back("-e");
  return Tmux(args);
}

void TmuxPane::SendKeys(const std::vector<std::string>& keys, bool literal) const {
  std::vector<std::string> args = {"send-keys", "-t", "probe"};
  if (literal) args.push_back("-l");
  args.insert(args.end(), keys.begin(), keys.end());
  Tmux(args);
}

void TmuxPane::Resize(int columns, int rows) const {
  Tmux({"resize-window", "-t", "probe", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

std::string TmuxPane::Display(const std::string& format) const {
  auto lines = Tmux({"display-message", "-p", "-t", "probe", format});
  return lines.empty() ? std::string() : lines.front();
}

bool Shows(const std::vector<std::string>& rows, const std::string& text) {
  for (const std::string& row : rows) {
    if (row.find(text) != std::string::npos) return true;
  }
  return false;
}

std::string Dump(const std::vector<std::string>& rows) {
  std::string text;
  for (const std::string& row : rows) text += row + "\n";
  return text;
}

}  // namespace terminal_testing
