#include "supervised_child.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "program.h"
#include "signals.h"

namespace platform {
namespace {

// Without a pidfd (an old kernel), a running child is also looked for this
// often, besides SIGCHLD, which a lost wake-up could miss.
constexpr std::uint64_t kLookIntervalMs = 50;

// The process groups of running children, for the restore step that ends
// them on a way out that does not unwind (a fault). Only plain data: a
// handler reads it.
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

}  // namespace

SupervisedChild::SupervisedChild(std::uint64_t grace_ms) : grace_ms_(grace_ms) {
  // Its end is ours to wait for, also if we were started with SIGCHLD ignored.
  signals::WatchChildren();
}

SupervisedChild::~SupervisedChild() {
  End();
  Loop().Remove(this);
  CloseDescriptor();
}

bool SupervisedChild::Start(SpawnRequest request) {
  if (request.group != ChildGroup::kOwnSession) request.group = ChildGroup::kOwnGroup;
  // Killed outright, we take no orderly way out: the kernel ends the child
  // then (and the child's own children that it asks the same of).
  request.die_with_parent = true;
  std::function<void(pid_t)> theirs = std::move(request.after_fork);
  request.after_fork = [this, &theirs](pid_t pid) {
    pid_ = pid;
    RememberGroup(pid);
    if (theirs) theirs(pid);
  };
  if (Spawn(request) < 0) {
    const int error = errno;
    if (pid_ > 0) ForgetGroup(pid_);  // it failed and has been waited for
    pid_ = -1;
    errno = error;
    return false;
  }
  pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  next_look_ms_ = MonotonicMs() + kLookIntervalMs;
  Loop().Add(this);
  return true;
}

void SupervisedChild::Signal(int signal_number) const {
  if (pid_ > 0) ::kill(-pid_, signal_number);
}

void SupervisedChild::Terminate() {
  if (!Running()) return;
  Signal(SIGTERM);
  if (!kill_at_) kill_at_ = MonotonicMs() + grace_ms_;
}

void SupervisedChild::Kill() {
  if (Running()) Signal(SIGKILL);
}

bool SupervisedChild::WaitForEnd(std::optional<std::uint64_t> deadline) {
  return Loop().WaitUntil([this] { return !Running(); }, deadline);
}

void SupervisedChild::End() {
  if (!Running()) return;
  Terminate();
  try {
    WaitForEnd();
    return;
  } catch (const ProgramExit&) {
    // Another ending signal: no more grace. It stays noted for the next wait.
  }
  Kill();
  while (Running()) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0 && errno != EINTR &&
        errno != ECHILD) {
      break;
    }
    LookForEnd();
  }
}

short SupervisedChild::Events() const { return POLLIN; }

void SupervisedChild::OnReady(short /*revents*/) { LookForEnd(); }

void SupervisedChild::OnWake() { LookForEnd(); }

std::optional<std::uint64_t> SupervisedChild::Deadline() const {
  if (!Running()) return std::nullopt;
  std::optional<std::uint64_t> due = kill_at_;
  if (pidfd_ < 0) due = due ? std::min(*due, next_look_ms_) : next_look_ms_;
  return due;
}

void SupervisedChild::OnDeadline(std::uint64_t now_ms) {
  if (kill_at_ && now_ms >= *kill_at_) {
    Kill();
    kill_at_.reset();
  }
  if (pidfd_ < 0 && now_ms >= next_look_ms_) {
    next_look_ms_ = now_ms + kLookIntervalMs;
    LookForEnd();
  }
}

// Looked at without reaping first: `before_reap_` may still read its /proc
// entries, and the rest of its group is ended while the group has its name.
void SupervisedChild::LookForEnd() {
  if (!Running()) return;
  siginfo_t info{};
  int looked;
  do {
    looked = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
  } while (looked < 0 && errno == EINTR);
  if (looked == 0 && info.si_pid != pid_) return;  // still running
  if (looked == 0) {
    if (before_reap_) before_reap_();
    Signal(SIGKILL);
    int status = 0;
    pid_t got;
    do {
      got = ::wait4(pid_, &status, 0, &usage_);
    } while (got < 0 && errno == EINTR);
    status_ = got == pid_ ? status : 0;
  } else {
    status_ = 0;  // gone already, its status with it
    Signal(SIGKILL);
  }
  ForgetGroup(pid_);
  kill_at_.reset();
  CloseDescriptor();
}

void SupervisedChild::CloseDescriptor() {
  if (pidfd_ >= 0) ::close(pidfd_);
  pidfd_ = -1;
}

}  // namespace platform
