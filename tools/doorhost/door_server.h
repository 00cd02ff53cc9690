// The BBS stand-in proper: accepts callers on the listening socket and runs
// one door process per caller, each with its own temporary directory.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>

#include "doorhost_options.h"

namespace doorhost {

class DoorServer {
 public:
  // More callers than this at once are told so and hung up on.
  static constexpr std::size_t kMaxCallers = 64;
  // After SIGTERM or SIGINT, doors get this long to end before SIGKILL.
  static constexpr int kShutdownGraceMs = 5000;

  explicit DoorServer(Options options) : options_(std::move(options)) {}

  // Binds 127.0.0.1:<port>. False with a one-line reason on failure.
  bool Listen(std::string& error);
  int port() const { return port_; }

  // Serves callers until SIGTERM or SIGINT, then ends every door, cleans up
  // and returns.
  void Run();

 private:
  struct Caller {
    int connection = -1;
    std::string peer;       // "127.0.0.1:40312"
    std::string directory;  // the door's temporary directory
    int number = 0;
  };
  void Accept();
  void StartDoor(int connection, const std::string& peer);
  void ReapDoors();
  void Finish(pid_t pid, int status);
  void Shutdown();

  Options options_;
  int listener_ = -1;
  int signals_ = -1;  // signalfd for SIGCHLD, SIGTERM, SIGINT
  int port_ = 0;
  int callers_served_ = 0;
  std::map<pid_t, Caller> doors_;
};

}  // namespace doorhost
