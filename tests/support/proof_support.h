// What the fault and load tests share: real sockets on the loopback address,
// bounded waits, and the size and random seed of a run.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "test_files.h"

namespace proof {

namespace fs = std::filesystem;

using test_files::WriteWhole;

// The names in a directory, sorted (empty when it cannot be read).
std::vector<std::string> Listing(const fs::path& dir);

// The demo door directory the build makes beside its bin/ folder.
fs::path DemoDoorDirectory();

// The door's own extraction directory inside its temporary directory `temp`
// (the one entry named .pakshow-...), or an empty path while there is none.
fs::path DoorExtractionDirectory(const fs::path& temp);

// Polls every few milliseconds until `ready` holds; false once `limit` is up.
bool WaitUntil(const std::function<bool()>& ready, std::chrono::milliseconds limit);

// Nanoseconds of the real-time clock, as `date +%s%N` gives them.
std::int64_t RealTimeNanoseconds();

// A whole number from the environment (the scripts set the full sizes), or
// `fallback` when it is not set.
int SizeFromEnvironment(const char* name, int fallback);

// A generator seeded from QBX_PROOF_SEED, or from the clock; the seed is
// printed so that a failing run can be repeated.
std::mt19937 SeededGenerator();

// A listening TCP socket on 127.0.0.1 with a port of its own.
class LoopbackListener {
 public:
  LoopbackListener();
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;
  int Port() const { return port_; }
  // The next connection, or -1 when none came within `limit`.
  int Accept(std::chrono::milliseconds limit) const;

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A connection to 127.0.0.1:port, or -1.
int ConnectLoopback(int port);

// A pty of 80x25 in raw mode, both ends close-on-exec, as a BBS gives a
// door on standard I/O; `name` (if given) gets the slave's path.
bool OpenRawPty(int& master, int& slave, std::string* name = nullptr);

// One side of a connection (a socket, or the master of the pty a BBS runs a
// door on): everything heard is kept in order.
class Connection {
 public:
  explicit Connection(int fd) : fd_(fd) {}
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool Open() const { return fd_ >= 0; }
  // Reads until `text` has been heard after `from` (an offset into Heard()),
  // or the other side closes, or `limit` is up.
  bool Hear(const std::string& text, std::chrono::milliseconds limit, std::size_t from = 0);
  // Reads until the other side closes; false when it did not within `limit`.
  bool HearEnd(std::chrono::milliseconds limit);
  // Whatever has arrived by now, without waiting.
  void Drain();
  bool Send(const std::string& bytes);
  // Closes this side: the caller hangs up.
  void Hangup();
  const std::string& Heard() const { return heard_; }
  bool Ended() const { return ended_; }
  int LocalPort() const;

 private:
  bool ReadSome(int timeout_ms);
  int fd_;
  std::string heard_;
  bool ended_ = false;
};

// Runs `argv` (searched in PATH) and waits; the exit code, or 128 + the signal.
int RunCommand(const std::vector<std::string>& argv);

}  // namespace proof
