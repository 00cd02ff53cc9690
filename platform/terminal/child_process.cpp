#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string_view>

#include "console.h"
#include "console_backend.h"

namespace platform {
namespace {

struct ChildSetup {
  int output_fd = -1;  // becomes the child's standard output and error; -1: inherited
  bool null_input = false;
};

// The child starts with every signal at its default and only the standard
// descriptors (a program's open files are not its business).
[[noreturn]] void ExecChild(const char* program, char* const argv[], const ChildSetup& setup, int error_fd,
                            const sigset_t& mask) {
  for (int s = 1; s < NSIG; ++s) {
    if (s == SIGKILL || s == SIGSTOP) continue;
    struct sigaction action{};
    if (::sigaction(s, nullptr, &action) != 0) continue;
    if (action.sa_handler != SIG_DFL && (action.sa_handler != SIG_IGN || s == SIGINT || s == SIGQUIT)) {
      action.sa_handler = SIG_DFL;
      action.sa_flags = 0;
      ::sigaction(s, &action, nullptr);
    }
  }
  ::sigprocmask(SIG_SETMASK, &mask, nullptr);
  if (setup.null_input) {
    const int null_fd = ::open("/dev/null", O_RDONLY);
    if (null_fd >= 0 && null_fd != 0) {
      ::dup2(null_fd, 0);
      ::close(null_fd);
    }
  }
  if (setup.output_fd >= 0) {
    ::dup2(setup.output_fd, 1);
    ::dup2(setup.output_fd, 2);
  }
  // Everything else goes; the error pipe is close-on-exec, so it stays until exec.
  if (error_fd > 3) ::close_range(3, static_cast<unsigned>(error_fd) - 1, 0);
  ::close_range(static_cast<unsigned>(error_fd) + 1, ~0u, 0);
  ::execv(program, argv);
  const int error = errno;
  [[maybe_unused]] ssize_t n = ::write(error_fd, &error, sizeof error);
  ::_exit(127);
}

// Starts the child; -1 when it could not be started (exec failed).
pid_t Spawn(const char* program, const std::vector<std::string>& args, const ChildSetup& setup) {
  std::vector<std::string> strings;
  strings.emplace_back(program);
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  int error_pipe[2];
  if (::pipe2(error_pipe, O_CLOEXEC) != 0) return -1;
  // No handler of ours may run in the child between fork and exec.
  sigset_t all, previous;
  sigfillset(&all);
  ::sigprocmask(SIG_SETMASK, &all, &previous);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(error_pipe[0]);
    ExecChild(program, argv.data(), setup, error_pipe[1], previous);
  }
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
  ::close(error_pipe[1]);
  if (pid < 0) {
    ::close(error_pipe[0]);
    return -1;
  }
  int error = 0;
  ssize_t n;
  do {
    n = ::read(error_pipe[0], &error, sizeof error);
  } while (n < 0 && errno == EINTR);
  ::close(error_pipe[0]);
  if (n > 0) {  // exec failed
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return -1;
  }
  return pid;
}

int WaitForChild(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Ctrl+C and Ctrl+\ at the terminal belong to the shell child while it runs.
class KeyboardSignalsIgnored {
 public:
  KeyboardSignalsIgnored() {
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, &interrupt_);
    ::sigaction(SIGQUIT, &ignore, &quit_);
  }
  ~KeyboardSignalsIgnored() {
    ::sigaction(SIGINT, &interrupt_, nullptr);
    ::sigaction(SIGQUIT, &quit_, nullptr);
  }
  KeyboardSignalsIgnored(const KeyboardSignalsIgnored&) = delete;
  KeyboardSignalsIgnored& operator=(const KeyboardSignalsIgnored&) = delete;

 private:
  struct sigaction interrupt_{}, quit_{};
};

// If the program ends (Ctrl+Break) while the child still writes, the child is
// not left behind.
class OutputChild {
 public:
  OutputChild(pid_t pid, int read_fd) : pid_(pid), fd_(read_fd) {}
  ~OutputChild() {
    if (fd_ >= 0) ::close(fd_);
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      WaitForChild(pid_);
    }
  }
  OutputChild(const OutputChild&) = delete;
  OutputChild& operator=(const OutputChild&) = delete;

  int fd() const { return fd_; }
  void Finish() {
    ::close(fd_);
    fd_ = -1;
    WaitForChild(pid_);
    pid_ = -1;
  }

 private:
  pid_t pid_;
  int fd_;
};

}  // namespace

int RunShellChild(const char* program) {
  console::Flush();
  console::Backend& backend = console::CurrentBackend();
  backend.ReleaseTerminal();
  int code = -1;
  {
    KeyboardSignalsIgnored keyboard_signals;
    const pid_t pid = Spawn(program, {}, ChildSetup{});
    if (pid > 0) code = WaitForChild(pid);
  }
  backend.ReclaimTerminal();
  return code;
}

void RunChildShowingOutput(const char* program, const std::vector<std::string>& args) {
  console::Flush();
  int output[2];
  if (::pipe2(output, O_CLOEXEC) != 0) return;
  ChildSetup setup;
  setup.output_fd = output[1];
  setup.null_input = true;
  const pid_t pid = Spawn(program, args, setup);
  ::close(output[1]);
  if (pid < 0) {
    ::close(output[0]);
    return;
  }
  OutputChild child(pid, output[0]);
  char buffer[4096];
  std::string text;
  for (;;) {
    const ssize_t n = ::read(child.fd(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.clear();
    for (ssize_t i = 0; i < n; ++i) {
      if (buffer[i] == '\n') text += '\r';
      text += buffer[i];
    }
    console::Write(text);
  }
  child.Finish();
}

}  // namespace platform
