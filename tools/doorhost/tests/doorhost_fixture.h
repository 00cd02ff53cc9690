// doorhost as a process for the tests: serving on a free port, its log read
// line by line, and callers over loopback TCP.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "link_fixture.h"
#include "spawn_process.h"
#include "test_child.h"
#include "test_files.h"

namespace doorhost_testing {

using namespace std::string_literals;
using fossil::testing::ConnectLoopback;
using fossil::testing::ReadFor;
using fossil::testing::WriteAll;

// What the driver offers a telnet caller first.
const std::string kTelnetOffer = "\xff\xfb\x01\xff\xfb\x03\xff\xfb\x00\xff\xfd\x00"s;

// doorhost serving on a free port, its log read line by line.
class Doorhost {
 public:
  // `extra` follows the port, the door directory and the door; a
  // `descriptor_limit` is doorhost's (and its doors') RLIMIT_NOFILE.
  explicit Doorhost(const std::string& door_directory, const std::vector<std::string>& extra = {},
                    const std::string& door = FOSSIL_TEST_DOOR, rlim_t descriptor_limit = 0) {
    std::vector<std::string> arguments = {DOORHOST, "--port", "0", "--door-dir", door_directory, "--door", door};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0) return;
    platform::SpawnRequest request;
    request.argv = std::move(arguments);
    request.error = err[1];
    request.inherit_open_descriptors = true;
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = descriptor_limit;
    if (descriptor_limit > 0) request.in_child = [limit] { setrlimit(RLIMIT_NOFILE, &limit); };
    pid_ = platform::Spawn(request);
    close(err[1]);
    log_ = err[0];
    const std::string first = NextLogLine();
    const std::string listening = "listening on 127.0.0.1:";
    const auto at = first.find(listening);
    if (at != std::string::npos) port_ = std::atoi(first.c_str() + at + listening.size());
  }
  ~Doorhost() {
    if (pid_ > 0) Stop();
    if (log_ >= 0) close(log_);
  }

  int port() const { return port_; }

  // The next line of the log, or "" after `limit_s` without one.
  std::string NextLogLine(int limit_s = 5) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limit_s);
    while (true) {
      const auto newline = buffered_.find('\n');
      if (newline != std::string::npos) {
        std::string line = buffered_.substr(0, newline);
        buffered_.erase(0, newline + 1);
        return line;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      pollfd entry{log_, POLLIN, 0};
      if (left <= 0 || poll(&entry, 1, static_cast<int>(left)) != 1) return {};
      char chunk[1024];
      const ssize_t got = read(log_, chunk, sizeof chunk);
      if (got <= 0) return {};
      buffered_.append(chunk, static_cast<std::size_t>(got));
    }
  }

  // The next log line that contains `part`, waiting up to `limit_s` for each line.
  std::string LogLineWith(const std::string& part, int limit_s = 5) {
    for (std::string line = NextLogLine(limit_s); !line.empty(); line = NextLogLine(limit_s)) {
      if (line.find(part) != std::string::npos) return line;
    }
    return {};
  }

  int pid() const { return pid_; }

  // SIGTERM (or `signal_number`); returns the exit code.
  int Stop(int signal_number = SIGTERM) {
    kill(pid_, signal_number);
    const int code = test_child::WaitOrKill(pid_, std::chrono::seconds(60)).ExitCode();
    pid_ = -1;
    return code;
  }

 private:
  pid_t pid_ = -1;
  int log_ = -1;
  int port_ = 0;
  std::string buffered_;
};

// A caller: connects and reads the door's greeting, which names the door's
// temporary directory.
struct Caller {
  explicit Caller(int port) : connection(ConnectLoopback(port)) {
    const std::string greeting = ReadFor(connection, kTelnetOffer.size() + 6);
    offer_seen = greeting == kTelnetOffer + "READY ";
    const std::string rest = fossil::testing::ReadUntil(connection, "\r\n");
    directory = rest.substr(0, rest.find(' '));
    marked = rest.find(" marked\r\n") != std::string::npos;
  }
  ~Caller() {
    if (connection >= 0) close(connection);
  }
  std::string Ask(const std::string& bytes, std::size_t answer_size) {
    WriteAll(connection, bytes);
    return ReadFor(connection, answer_size);
  }
  int connection;
  bool offer_seen = false;
  bool marked = false;
  std::string directory;
};

// A fresh door directory for each test, removed after it.
class DoorDirectoryTest : public ::testing::Test {
 protected:
  const test_files::ScratchDirectory scratch_{"doorhost-test-door-", "/tmp"};
  const std::string door_directory_ = scratch_.Path();
};

}  // namespace doorhost_testing
