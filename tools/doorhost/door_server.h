// The BBS stand-in proper: accepts callers on the listening socket and runs
// one door process per caller, each with its own temporary directory. All of
// it waits in the platform's event loop: the listening socket and the server's
// bookkeeping are one source, each caller's connection another (caller_line.h),
// each door process a third (platform's SupervisedChild).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "caller_line.h"
#include "doorhost_options.h"
#include "event_loop.h"
#include "supervised_child.h"

namespace doorhost {

class DoorServer : private platform::EventSource {
 public:
  // The listening queue: as long as the system allows (it caps the value).
  static constexpr int kListenBacklog = std::numeric_limits<int>::max();
  // Every caller waiting is taken in one turn of the loop, up to this many,
  // so that callers who keep coming cannot keep the loop from its other work.
  static constexpr int kMostAcceptsPerTurn = 4096;
  // Asked to end, doors get this long before SIGKILL; so do the processes a
  // door leaves behind. Longer than the grace a door
  // gives its own children (platform::kChildGraceMs): it ends them first,
  // then restores the caller's terminal and says goodbye.
  static constexpr std::uint64_t kShutdownGraceMs = 5000;
  static_assert(kShutdownGraceMs >= 2 * platform::kChildGraceMs);
  // The sessions being ended are looked at this often.
  static constexpr std::uint64_t kEndingCheckMs = 100;

  explicit DoorServer(Options options) : options_(std::move(options)) {}
  ~DoorServer() override;

  // Binds 127.0.0.1:<port> and takes the signals. False with a one-line
  // reason on failure.
  bool Listen(std::string& error);
  int port() const { return port_; }

  // Serves callers until an ending signal (SIGTERM, SIGINT, SIGHUP), then
  // ends every door and what it left running, cleans up and returns.
  void Run();

 private:
  // The listening socket; a child's end; one timer for everything due: the
  // sessions being ended, looked at every kEndingCheckMs, and every caller's
  // limits (all at once, every CallerWatch::CheckIntervalMs) and grace.
  int Descriptor() const override { return listener_; }
  short Events() const override;
  void OnReady(short revents) override;
  void OnWake() override;
  std::optional<std::uint64_t> Deadline() const override;
  void OnDeadline(std::uint64_t now_ms) override;

  // Takes one waiting caller; false when none was waiting (or accept failed).
  bool Accept();
  // The busy line to a caller past the cap, then the hang-up.
  void TurnAway(int connection, const std::string& peer);
  // Also for a caller whose door cannot be started (no descriptor or
  // process left): they hear the busy line instead of silence.
  void SayBusyAndHangUp(int connection);
  void StartDoor(int connection, const std::string& peer);
  // Reaps what the doors left behind (we are their subreaper) and lets each
  // door that ended be reaped by its own SupervisedChild, then finishes those.
  void ReapDoors();
  void Finish(pid_t pid);
  // SIGTERM to the door (while it runs) and its whole session; SIGKILL
  // follows when anything is left after the grace.
  void EndSession(pid_t door);
  // SIGKILL to the sessions past their grace; forgets those that are gone.
  void CheckEndingSessions(std::uint64_t now_ms);
  // Every caller's limits when they are due, and the graces that ended.
  void CheckCallers(std::uint64_t now_ms);
  void Shutdown();

  Options options_;
  int listener_ = -1;
  int port_ = 0;
  int callers_served_ = 0;
  struct Door {
    template <typename... CallerArguments>
    Door(std::unique_ptr<platform::SupervisedChild> started, CallerArguments&&... caller_arguments)
        : process(std::move(started)), caller(std::forward<CallerArguments>(caller_arguments)...) {}
    std::unique_ptr<platform::SupervisedChild> process;
    CallerLine caller;
  };
  std::map<pid_t, Door> doors_;
  // The sessions being ended: those whose door still runs, or which hold
  // processes of a door that ended -> when SIGKILL follows.
  std::map<pid_t, std::uint64_t> ending_;
  std::uint64_t next_ending_check_ms_ = 0;
  std::uint64_t next_limits_check_ms_ = 0;
};

}  // namespace doorhost
