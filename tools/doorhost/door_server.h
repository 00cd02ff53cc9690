// The BBS stand-in proper: accepts callers on the listening socket and runs
// one door process per caller, each with its own temporary directory.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "caller_watch.h"
#include "doorhost_options.h"

namespace doorhost {

class DoorServer {
 public:
  // More callers than this at once are told so and hung up on.
  static constexpr std::size_t kMaxCallers = 64;
  // After SIGTERM or SIGINT, doors get this long to end before SIGKILL; so
  // do the processes a door leaves behind.
  static constexpr int kShutdownGraceMs = 5000;
  // A door whose caller is gone gets this long to notice and end by itself
  // before its session is ended.
  static constexpr int kHangupGraceMs = 5000;

  explicit DoorServer(Options options) : options_(std::move(options)) {}

  // Binds 127.0.0.1:<port>. False with a one-line reason on failure.
  bool Listen(std::string& error);
  int port() const { return port_; }

  // Serves callers until SIGTERM or SIGINT, then ends every door and what it
  // left running, cleans up and returns.
  void Run();

 private:
  using Clock = std::chrono::steady_clock;
  struct Caller {
    int connection = -1;
    std::string peer;       // "127.0.0.1:40312"
    std::string directory;  // the door's temporary directory
    int number = 0;
    CallerWatch watch;
    std::optional<Clock::time_point> gone_since;  // hung up, or hung up on
  };
  void Accept();
  void StartDoor(int connection, const std::string& peer);
  void ReapDoors();
  void Finish(pid_t pid, int status);
  // Watches every caller still there for a hang-up (nothing else: the
  // stream is the door's); the entries follow listener and signalfd.
  std::vector<pollfd> PollEntries() const;
  void NoticeHangups(const std::vector<pollfd>& entries);
  void HangUpOn(Caller& caller, const std::string& reason);
  // Limits, grace periods and the sessions being ended.
  void Tick();
  int TickIntervalMs() const;
  // SIGTERM to the door (while it runs) and its whole session; SIGKILL
  // follows from Tick when anything is left after the grace.
  void EndSession(pid_t door);
  void Shutdown();

  Options options_;
  int listener_ = -1;
  int signals_ = -1;  // signalfd for SIGCHLD, SIGTERM, SIGINT
  int port_ = 0;
  int callers_served_ = 0;
  std::map<pid_t, Caller> doors_;
  std::map<pid_t, Clock::time_point> ending_;  // session -> when SIGKILL follows
};

}  // namespace doorhost
