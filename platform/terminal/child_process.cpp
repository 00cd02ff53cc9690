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
#include "spawn_process.h"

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

  // Starts the child; false when it could not be started (exec failed). It
  // starts in a process group of its own, noted for the restore step the
  // moment it exists, with only the standard descriptors (a program's open
  // files are not its business).
  bool Start(SpawnRequest request) {
    request.group = ChildGroup::kOwnGroup;
    // Killed outright, the program takes no orderly way out: the kernel ends
    // the child then (and the child's own children that it asks the same of).
    request.die_with_parent = true;
    request.default_even_if_ignored = {SIGINT, SIGQUIT};
    request.after_fork = [this](pid_t pid) {
      pid_ = pid;
      RememberGroup(pid);
    };
    if (Spawn(request) > 0) {
      Loop().Add(this);
      return true;
    }
    if (pid_ > 0) ForgetGroup(pid_);  // it failed and has been waited for
    pid_ = -1;
    return false;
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
  // A look now and then besides SIGCHLD, which a child's own handling of
  // signals cannot hold back but a lost wake-up could.
  std::optional<std::uint64_t> Deadline() const override {
    if (output_fd_ >= 0 || !Running()) return std::nullopt;
    return next_reap_ms_;
  }
  void OnDeadline(std::uint64_t now_ms) override {
    next_reap_ms_ = now_ms + kReapIntervalMs;
    Reap();
  }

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
  std::uint64_t next_reap_ms_ = 0;  // 0: at the first turn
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
    SpawnRequest request;
    request.argv = {program};
    request.foreground_terminal = terminal;
    if (child.Start(std::move(request))) {
      Loop().WaitUntil([&child] { return child.Reap(); });
      code = child.ExitCode();
      child.Finish();
    }
  }
  TakeForegroundBack(terminal);
  backend.ReclaimTerminal();
  return code;
}

ChildOutcome RunChildShowingOutput(const char* program, const std::vector<std::string>& args,
                                   bool (*caller_hung_up)()) {
  console::Flush();
  int output[2];
  if (::pipe2(output, O_CLOEXEC) != 0) return ChildOutcome::kNotStarted;
  SpawnRequest request;
  request.argv = {program};
  request.argv.insert(request.argv.end(), args.begin(), args.end());
  request.input = kNullDevice;
  request.output = output[1];
  request.error = output[1];
  Child child;
  const bool started = child.Start(std::move(request));
  ::close(output[1]);
  if (!started) {
    ::close(output[0]);
    return ChildOutcome::kNotStarted;
  }
  child.ShowOutput(output[0]);
  Loop().WaitUntil([&] { return child.Done() || (caller_hung_up && caller_hung_up()); });
  if (!child.Done()) return ChildOutcome::kCallerHungUp;  // the child is ended on the way out
  child.Finish();
  return ChildOutcome::kEnded;
}

}  // namespace platform
