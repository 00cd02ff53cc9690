#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <optional>
#include <string_view>

#include "console.h"
#include "console_backend.h"
#include "event_loop.h"
#include "signals.h"

namespace platform {
namespace {

// A child that does not end within this after SIGTERM gets SIGKILL.
constexpr std::uint64_t kGraceMs = 2000;
// A child whose output has ended is looked for this often until it is gone
// (its SIGCHLD normally tells at once).
constexpr std::uint64_t kReapIntervalMs = 50;

// The process groups of running children, for the restore step that ends
// them when a signal ends the program. Only plain data: a handler reads it.
constexpr int kGroupSlots = 8;
volatile pid_t g_groups[kGroupSlots] = {};

void TerminateGroups() {
  for (const pid_t group : g_groups)
    if (group > 0) ::kill(-group, SIGTERM);
}

void RememberGroup(pid_t group) {
  signals::SetRestoreStep(signals::Step::kChildren, {TerminateGroups, nullptr});
  for (volatile pid_t& slot : g_groups) {
    if (slot == 0) {
      slot = group;
      return;
    }
  }
}

void ForgetGroup(pid_t group) {
  for (volatile pid_t& slot : g_groups)
    if (slot == group) slot = 0;
}

struct ChildSetup {
  int output_fd = -1;  // becomes the child's standard output and error; -1: inherited
  bool null_input = false;
  int foreground_terminal = -1;  // a terminal whose foreground the child's group becomes
};

// The child starts in a process group of its own, with every signal at its
// default and only the standard descriptors (a program's open files are not
// its business).
[[noreturn]] void ExecChild(const char* program, char* const argv[], const ChildSetup& setup, int error_fd,
                            const sigset_t& mask) {
  ::setpgid(0, 0);
  if (setup.foreground_terminal >= 0) ::tcsetpgrp(setup.foreground_terminal, ::getpid());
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

int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// One running child: its process group, its output pipe as the loop sees it
// and its end. Whichever way the program leaves, the group goes with it.
class Child : public EventSource {
 public:
  Child() { signals::WatchChildren(); }
  ~Child() override {
    Loop().Remove(this);
    CloseOutput();
    if (pid_ > 0) End();
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Starts the child; false when it could not be started (exec failed).
  bool Start(const char* program, const std::vector<std::string>& args, const ChildSetup& setup) {
    std::vector<std::string> strings;
    strings.emplace_back(program);
    strings.insert(strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);

    int error_pipe[2];
    if (::pipe2(error_pipe, O_CLOEXEC) != 0) return false;
    // No handler of ours may run in the child between fork and exec.
    sigset_t all, previous;
    sigfillset(&all);
    ::sigprocmask(SIG_SETMASK, &all, &previous);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(error_pipe[0]);
      ExecChild(program, argv.data(), setup, error_pipe[1], previous);
    }
    if (pid > 0) {
      ::setpgid(pid, pid);  // also here, so the group is there before anyone signals it
      pid_ = pid;
      RememberGroup(pid);
    }
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    ::close(error_pipe[1]);
    if (pid < 0) {
      ::close(error_pipe[0]);
      return false;
    }
    int error = 0;
    ssize_t n;
    do {
      n = ::read(error_pipe[0], &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    ::close(error_pipe[0]);
    if (n > 0) {  // exec failed
      WaitBlocking();
      return false;
    }
    Loop().Add(this);
    return true;
  }

  // The output is read from `fd`, which the child's standard output and error are.
  void ShowOutput(int fd) { output_fd_ = fd; }

  bool Running() const { return pid_ > 0 && !status_; }
  bool Done() const { return status_.has_value() && output_fd_ < 0; }
  int ExitCode() const { return status_ ? ExitCodeOf(*status_) : -1; }

  // The group gets SIGTERM, SIGKILL after the grace, and whatever is left
  // of it SIGKILL once the child itself is gone.
  void End() {
    if (pid_ <= 0) return;
    if (!status_) {
      ::kill(-pid_, SIGTERM);
      Loop().WaitUntil([this] { return Reap(); }, MonotonicMs() + kGraceMs);
      if (!status_) {
        ::kill(-pid_, SIGKILL);
        WaitBlocking();
      }
    }
    Finish();
  }

  // After a normal end: no member of its group is left behind.
  void Finish() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGKILL);
    ForgetGroup(pid_);
    pid_ = -1;
  }

  int Descriptor() const override { return output_fd_; }
  short Events() const override { return POLLIN; }
  void OnReady(short /*revents*/) override {
    char buffer[4096];
    const ssize_t n = ::read(output_fd_, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
      CloseOutput();
      Reap();
      return;
    }
    text_.clear();
    for (ssize_t i = 0; i < n; ++i) {
      if (buffer[i] == '\n') text_ += '\r';
      text_ += buffer[i];
    }
    console::Write(text_);
  }
  void OnWake() override { Reap(); }
  std::optional<std::uint64_t> Deadline() const override {
    if (output_fd_ >= 0 || !Running()) return std::nullopt;
    return MonotonicMs() + kReapIntervalMs;
  }
  void OnDeadline(std::uint64_t) override { Reap(); }

  bool Reap() {
    if (status_ || pid_ <= 0) return status_.has_value();
    int status = 0;
    pid_t got;
    do {
      got = ::waitpid(pid_, &status, WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got == pid_ || (got < 0 && errno == ECHILD)) {
      status_ = got == pid_ ? status : 0;
      ::kill(-pid_, SIGKILL);  // what it left running in its group goes with it
    }
    return status_.has_value();
  }

 private:
  void WaitBlocking() {
    int status = 0;
    pid_t got;
    do {
      got = ::waitpid(pid_, &status, 0);
    } while (got < 0 && errno == EINTR);
    status_ = got == pid_ ? status : 0;
  }
  void CloseOutput() {
    if (output_fd_ >= 0) ::close(output_fd_);
    output_fd_ = -1;
  }

  pid_t pid_ = -1;
  std::optional<int> status_;
  int output_fd_ = -1;
  std::string text_;
};

// The terminal the program runs on as its controlling terminal, in the
// foreground: a shell child gets its foreground for the time it runs.
int ForegroundTerminal() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO}) {
    if (::isatty(fd) && ::tcgetpgrp(fd) == ::getpgrp()) return fd;
  }
  return -1;
}

// Takes the terminal's foreground back once the shell's group is done; the
// program is in the background until then, so SIGTTOU must not stop it.
void TakeForegroundBack(int terminal) {
  if (terminal < 0) return;
  sigset_t ttou, previous;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  ::sigprocmask(SIG_BLOCK, &ttou, &previous);
  ::tcsetpgrp(terminal, ::getpgrp());
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace

int RunShellChild(const char* program) {
  console::Flush();
  console::Backend& backend = console::CurrentBackend();
  backend.ReleaseTerminal();
  int code = -1;
  const int terminal = ForegroundTerminal();
  {
    Child child;
    ChildSetup setup;
    setup.foreground_terminal = terminal;
    if (child.Start(program, {}, setup)) {
      Loop().WaitUntil([&child] { return child.Reap(); });
      code = child.ExitCode();
      child.Finish();
    }
  }
  TakeForegroundBack(terminal);
  backend.ReclaimTerminal();
  return code;
}

ChildOutcome RunChildShowingOutput(const char* program, const std::vector<std::string>& args) {
  console::Flush();
  int output[2];
  if (::pipe2(output, O_CLOEXEC) != 0) return ChildOutcome::kNotStarted;
  ChildSetup setup;
  setup.output_fd = output[1];
  setup.null_input = true;
  Child child;
  const bool started = child.Start(program, args, setup);
  ::close(output[1]);
  if (!started) {
    ::close(output[0]);
    return ChildOutcome::kNotStarted;
  }
  child.ShowOutput(output[0]);
  Loop().WaitUntil([&child] { return child.Done() || Loop().HangUpSeen(); });
  if (!child.Done()) return ChildOutcome::kCallerHungUp;  // the child is ended on the way out
  child.Finish();
  return ChildOutcome::kEnded;
}

}  // namespace platform
