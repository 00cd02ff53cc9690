// Small helpers for tests that drive the FOSSIL driver over real descriptors.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "fossil_driver.h"

namespace fossil::testing {

// Sets an environment variable for the life of the object.
class ScopedEnvironment {
 public:
  ScopedEnvironment(std::string name, const std::string& value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name_;
};

// A connected pair of Unix stream sockets; either end may be closed early.
struct SocketPair {
  SocketPair();
  ~SocketPair();
  void CloseDoorEnd();
  void ClosePeer();
  int door = -1;  // the end the driver gets as fd:<N>
  int peer = -1;  // the caller's end, driven by the test
};

// The test door (FOSSIL_TEST_DOOR) as a child process; one that is still
// running when the test ends (a failed expectation) is killed, so none is
// left behind.
class Door {
 public:
  explicit Door(pid_t pid) : pid_(pid) {}
  ~Door();
  Door(const Door&) = delete;
  Door& operator=(const Door&) = delete;

  void Signal(int signal_number);
  // Exit code of the door, or -signal when a signal ended it. Gives up (and
  // kills the door) after 5 s.
  int Wait();

 private:
  pid_t pid_;
};

// Starts the test door with `input` and `output` as its standard input and
// output and FOSSIL_COM1 set to `setting`, in a session of its own, like a
// door under a BBS. Of the test's other descriptors it inherits only `keep`
// (the caller's connection a BBS hands over), at the same number.
pid_t StartDoor(int input, int output, const std::string& setting, const std::string& directory = "/nonexistent",
                int keep = -1);

// A loopback TCP listener on a free port.
struct TcpListener {
  TcpListener();
  ~TcpListener();
  int Accept();  // waits up to 5 s; -1 on failure
  int descriptor = -1;
  int port = 0;
};

// Connects to 127.0.0.1:port; -1 on failure.
int ConnectLoopback(int port);

void WriteAll(int descriptor, const std::string& bytes);
// Reads until `count` bytes came or `timeout_ms` passed without more.
std::string ReadFor(int descriptor, std::size_t count, int timeout_ms = 2000);
// Reads until the bytes end with `end`, or `timeout_ms` passed without more.
std::string ReadUntil(int descriptor, const std::string& end, int timeout_ms = 2000);
// Everything that arrives until the other side is quiet for `quiet_ms`.
std::string ReadUntilQuiet(int descriptor, int quiet_ms = 100);
// Reads until end of file; false when it did not come within `timeout_ms`.
bool ReadToEnd(int descriptor, std::string& rest, int timeout_ms = 5000);

// Issues status requests until `mask` is (or is no longer) set, for at most
// `limit_ms`. Returns the last status.
std::uint16_t StatusUntil(Driver& driver, std::int16_t port, std::uint16_t mask, bool set, int limit_ms = 1000);

// The bytes 00h to FFh in order.
std::string AllByteValues();

}  // namespace fossil::testing
