// One child process of ours from its start to its reaping, watched on the
// event loop. It leads a process group (or a session) of its own, gets
// SIGKILL from the kernel should we be killed outright, and whatever it
// leaves running in its group goes with it when it ends. Asked to end, its
// group gets SIGTERM and, after the grace, SIGKILL; on any other way out of
// the program (a fault) the restore step sends its group SIGTERM. Its end is
// seen through a pidfd and SIGCHLD (the loop's wake), also when we were
// started with SIGCHLD ignored. Its status is its own to take: a program that
// reaps other children too (a subreaper) looks at an ended child with WNOWAIT
// and leaves this one's pid to it.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>

#include "event_loop.h"
#include "spawn_process.h"

namespace platform {

// How long a child asked to end by SIGTERM has before SIGKILL. A program
// that ends children of its own when it is asked to end gives them less
// than its parent gives it, so that it is done within its own grace; the
// callers that differ say so where they pass theirs.
constexpr std::uint64_t kChildGraceMs = 2000;

class SupervisedChild : public EventSource {
 public:
  explicit SupervisedChild(std::uint64_t grace_ms = kChildGraceMs);
  // A child still running is ended (SIGTERM, the grace, SIGKILL) and reaped.
  ~SupervisedChild() override;
  SupervisedChild(const SupervisedChild&) = delete;
  SupervisedChild& operator=(const SupervisedChild&) = delete;

  // Starts the child in a group of its own (or the session of its own the
  // request asks for), dying with us. False with errno when it could not be
  // started; nothing is left to wait for then.
  bool Start(SpawnRequest request);

  // Runs once the child has ended and before it is reaped, while its /proc
  // entries can still be read.
  void BeforeReap(std::function<void()> look) { before_reap_ = std::move(look); }

  pid_t pid() const { return pid_; }
  bool Running() const { return pid_ > 0 && !status_; }
  bool Reaped() const { return status_.has_value(); }
  // The wait status; the exit code (128 + the signal when a signal ended it).
  int Status() const { return status_.value_or(0); }
  int ExitCode() const { return status_ ? ExitCodeOf(*status_) : -1; }
  // Its user and system time and those of the children it waited for.
  const rusage& Usage() const { return usage_; }

  // SIGTERM to its group now, SIGKILL once the grace has passed; returns at once.
  void Terminate();
  // SIGKILL to its group now.
  void Kill();
  // Terminate, then waits in the loop until it is reaped. Never throws: a
  // further ending signal meanwhile cuts the grace short and stays noted.
  void End();
  // Waits in the loop until it is reaped; false when `deadline` came first.
  bool WaitForEnd(std::optional<std::uint64_t> deadline = std::nullopt);

  int Descriptor() const override { return Running() ? pidfd_ : -1; }
  short Events() const override;
  void OnReady(short revents) override;
  void OnWake() override;
  std::optional<std::uint64_t> Deadline() const override;
  void OnDeadline(std::uint64_t now_ms) override;

 private:
  void LookForEnd();
  void Signal(int signal_number) const;
  void CloseDescriptor();

  const std::uint64_t grace_ms_;
  pid_t pid_ = -1;
  int pidfd_ = -1;
  std::optional<int> status_;
  rusage usage_{};
  std::optional<std::uint64_t> kill_at_;
  std::uint64_t next_look_ms_ = 0;
  std::function<void()> before_reap_;
};

}  // namespace platform
