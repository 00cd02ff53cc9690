#include "spawn_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace platform {
namespace {

// One descriptor the child gets: `source` of ours (or kNullDevice) as `target`.
struct Move {
  int source;
  int target;
};

// Everything the child needs, made before the fork: after it the child only
// reads this (and notes its staged descriptors) and makes async-signal-safe calls.
struct ChildPlan {
  std::vector<char*> argv;
  std::vector<char*> envp;
  std::vector<Move> moves;
  std::vector<int> staged;  // where each move's source waits while the targets are filled
  std::vector<int> kept;    // targets above 2, sorted: all that survive when others close
  int first_free = 3;       // above every target: where sources wait
  int null_device = -1;
  sigset_t to_default;
  pid_t parent = -1;
};

[[noreturn]] void ReportAndExit(int report_fd) {
  const int error = errno;
  [[maybe_unused]] const ssize_t n = ::write(report_fd, &error, sizeof error);
  ::_exit(127);
}

// Handlers go back to the default; ignored signals stay ignored unless named.
void ResetSignals(const sigset_t& to_default) {
  for (int s = 1; s < NSIG; ++s) {
    if (s == SIGKILL || s == SIGSTOP) continue;
    struct sigaction action{};
    if (::sigaction(s, nullptr, &action) != 0) continue;
    const bool ignored = !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN;
    const bool handled = (action.sa_flags & SA_SIGINFO) || (action.sa_handler != SIG_DFL && !ignored);
    if (handled || (ignored && sigismember(&to_default, s) == 1)) {
      action = {};
      action.sa_handler = SIG_DFL;
      ::sigaction(s, &action, nullptr);
    }
  }
}

// Every source is first put above all targets, so that filling one target
// cannot overwrite a source still to come; dup2 leaves the targets without
// close-on-exec.
void PlaceDescriptors(ChildPlan& plan, int report_fd) {
  for (std::size_t i = 0; i < plan.moves.size(); ++i) {
    const int source = plan.moves[i].source == kNullDevice ? plan.null_device : plan.moves[i].source;
    plan.staged[i] = ::fcntl(source, F_DUPFD_CLOEXEC, plan.first_free);
    if (plan.staged[i] < 0) ReportAndExit(report_fd);
  }
  for (std::size_t i = 0; i < plan.moves.size(); ++i) {
    if (::dup2(plan.staged[i], plan.moves[i].target) < 0) ReportAndExit(report_fd);
  }
  for (const int fd : plan.staged) ::close(fd);
}

// Closes every descriptor above 2 but the kept ones and the report pipe,
// which is above them all and goes at exec.
void CloseOthers(const ChildPlan& plan, int report_fd) {
  unsigned from = 3;
  for (const int fd : plan.kept) {
    if (static_cast<unsigned>(fd) > from) ::close_range(from, static_cast<unsigned>(fd) - 1, 0);
    from = static_cast<unsigned>(fd) + 1;
  }
  if (static_cast<unsigned>(report_fd) > from) ::close_range(from, static_cast<unsigned>(report_fd) - 1, 0);
  ::close_range(static_cast<unsigned>(report_fd) + 1, ~0U, 0);
}

[[noreturn]] void RunChild(const SpawnRequest& request, ChildPlan& plan, int report_fd) {
  if (request.group == ChildGroup::kOwnGroup) {
    ::setpgid(0, 0);
    // Every signal is still blocked here, SIGTTOU too, so a child of a
    // background group may take the foreground.
    if (request.foreground_terminal >= 0) ::tcsetpgrp(request.foreground_terminal, ::getpid());
  } else if (request.group == ChildGroup::kOwnSession) {
    ::setsid();
  }
  if (request.die_with_parent) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != plan.parent) ::_exit(127);  // we died before the line above
  }
  ResetSignals(plan.to_default);
  // The report pipe above every target, where no move lands on it.
  const int report = ::fcntl(report_fd, F_DUPFD_CLOEXEC, plan.first_free);
  if (report < 0) ReportAndExit(report_fd);
  ::close(report_fd);
  PlaceDescriptors(plan, report);
  if (!request.inherit_open_descriptors) CloseOthers(plan, report);
  if (!request.directory.empty() && ::chdir(request.directory.c_str()) != 0) ReportAndExit(report);
  if (request.in_child) request.in_child();
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  char* const* envp = request.environment ? plan.envp.data() : environ;
  const char* program = request.program.empty() ? plan.argv[0] : request.program.c_str();
  if (request.search_path) {
    ::execvpe(program, plan.argv.data(), envp);
  } else {
    ::execve(program, plan.argv.data(), envp);
  }
  ReportAndExit(report);
}

void MakePlan(const SpawnRequest& request, ChildPlan& plan) {
  for (const std::string& word : request.argv) plan.argv.push_back(const_cast<char*>(word.c_str()));
  plan.argv.push_back(nullptr);
  if (request.environment) {
    for (const std::string& entry : *request.environment) plan.envp.push_back(const_cast<char*>(entry.c_str()));
    plan.envp.push_back(nullptr);
  }
  const int standard[] = {request.input, request.output, request.error};
  for (int number = 0; number < 3; ++number) {
    if (standard[number] != kInheritDescriptor) plan.moves.push_back({standard[number], number});
  }
  for (const PassedDescriptor& passed : request.pass) plan.moves.push_back({passed.ours, passed.number});
  for (const Move& move : plan.moves) {
    if (move.target > 2) plan.kept.push_back(move.target);
    plan.first_free = std::max(plan.first_free, move.target + 1);
  }
  std::sort(plan.kept.begin(), plan.kept.end());
  plan.kept.erase(std::unique(plan.kept.begin(), plan.kept.end()), plan.kept.end());
  plan.staged.assign(plan.moves.size(), -1);
  sigemptyset(&plan.to_default);
  for (const int s : request.default_even_if_ignored) sigaddset(&plan.to_default, s);
  plan.parent = ::getpid();
}

bool NeedsNullDevice(const ChildPlan& plan) {
  return std::any_of(plan.moves.begin(), plan.moves.end(), [](const Move& m) { return m.source == kNullDevice; });
}

void WaitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

pid_t Spawn(const SpawnRequest& request) {
  if (request.argv.empty()) {
    errno = EINVAL;
    return -1;
  }
  ChildPlan plan;
  MakePlan(request, plan);
  if (NeedsNullDevice(plan)) {
    plan.null_device = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (plan.null_device < 0) return -1;
  }
  // The child writes its errno here when it cannot exec; exec closes it.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    const int error = errno;
    if (plan.null_device >= 0) ::close(plan.null_device);
    errno = error;
    return -1;
  }
  // No handler of ours may run in the child between fork and exec, nor in
  // our process before `after_fork` has noted the child.
  sigset_t all, previous;
  sigfillset(&all);
  ::sigprocmask(SIG_SETMASK, &all, &previous);
  // vfork: the child borrows our memory until exec instead of copying our
  // page tables, which made every start of a child cost a few hundred
  // microseconds more. We wait meanwhile; the child writes nothing of ours
  // but its own frames and `plan`, and makes only async-signal-safe calls.
  const pid_t pid = ::vfork();
  if (pid == 0) {
    ::close(report[0]);
    RunChild(request, plan, report[1]);
  }
  const int fork_error = errno;
  if (pid > 0) {
    // Also here, so that the group is there before anyone signals it.
    if (request.group == ChildGroup::kOwnGroup) ::setpgid(pid, pid);
    if (request.after_fork) request.after_fork(pid);
  }
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
  ::close(report[1]);
  if (plan.null_device >= 0) ::close(plan.null_device);
  if (pid < 0) {
    ::close(report[0]);
    errno = fork_error;
    return -1;
  }
  int child_error = 0;
  ssize_t n;
  do {
    n = ::read(report[0], &child_error, sizeof child_error);
  } while (n < 0 && errno == EINTR);
  ::close(report[0]);
  if (n == static_cast<ssize_t>(sizeof child_error)) {
    WaitFor(pid);
    errno = child_error;
    return -1;
  }
  return pid;
}

pid_t ForkRunning(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  return pid;
}

void SetVariable(std::vector<std::string>& environment, std::string_view name, std::string_view value) {
  UnsetVariable(environment, name);
  environment.push_back(std::string(name) + "=" + std::string(value));
}

void UnsetVariable(std::vector<std::string>& environment, std::string_view name) {
  std::erase_if(environment, [name](const std::string& entry) {
    return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=';
  });
}

std::vector<std::string> EnvironmentWith(std::string_view name, std::string_view value) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
  SetVariable(environment, name, value);
  return environment;
}

int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace platform
