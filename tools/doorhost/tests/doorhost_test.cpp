// doorhost as a process, with callers over loopback TCP and the small test
// door (it echoes through the FOSSIL driver) behind it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "doorhost_fixture.h"
#include "link_fixture.h"
#include "test_child.h"

namespace {

using namespace std::string_literals;
using doorhost_testing::Caller;
using doorhost_testing::Doorhost;
using fossil::testing::ReadToEnd;
using fossil::testing::WriteAll;

struct Finished {
  int code = -1;
  std::string out;
  std::string err;
};

// Runs doorhost to its end (for command-line errors).
Finished RunDoorhost(const std::vector<std::string>& arguments) {
  int out[2];
  int err[2];
  EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
  EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
  platform::SpawnRequest request;
  request.argv = {DOORHOST};
  request.argv.insert(request.argv.end(), arguments.begin(), arguments.end());
  request.output = out[1];
  request.error = err[1];
  request.inherit_open_descriptors = true;
  const pid_t pid = platform::Spawn(request);
  close(out[1]);
  close(err[1]);
  Finished finished;
  if (pid < 0) {
    close(out[0]);
    close(err[0]);
    return finished;
  }
  ReadToEnd(out[0], finished.out);
  ReadToEnd(err[0], finished.err);
  close(out[0]);
  close(err[0]);
  const test_child::Ended ended = test_child::WaitOrKill(pid, std::chrono::seconds(5));
  if (!ended.in_time) return finished;  // it serves instead of refusing
  finished.code = ended.ExitCode();
  return finished;
}

using DoorhostTest = doorhost_testing::DoorDirectoryTest;

TEST_F(DoorhostTest, EachCallerGetsADoorAndAPrivateDirectoryRemovedAfterIt) {
  Doorhost host(door_directory_);
  ASSERT_GT(host.port(), 0);

  Caller first(host.port());
  Caller second(host.port());  // both at once
  for (Caller* caller : {&first, &second}) {
    EXPECT_TRUE(caller->offer_seen);
    EXPECT_TRUE(caller->marked) << "the door could write into its directory";
    struct stat info {};
    ASSERT_EQ(stat(caller->directory.c_str(), &info), 0) << caller->directory;
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // The door got the connection as fd:<N>,telnet and its driver made it
    // close-on-exec; a doubled 0xFF comes back doubled.
    EXPECT_EQ(caller->Ask("~c", 11), "CLOEXEC 1\r\n");
    EXPECT_EQ(caller->Ask("a\xff\xff" "b", 4), "a\xff\xff" "b");
  }
  EXPECT_NE(first.directory, second.directory);
  EXPECT_NE(host.LogLineWith("connected"), "");
  EXPECT_NE(host.LogLineWith("connected"), "");

  // The first leaves through the door's own exit, with files left behind.
  EXPECT_EQ(first.Ask("~d", 6), "LEFT\r\n");
  EXPECT_EQ(first.Ask("~q", 5), "BYE\r\n");
  std::string rest;
  EXPECT_TRUE(ReadToEnd(first.connection, rest)) << "the connection is closed";
  EXPECT_EQ(rest, "");
  EXPECT_FALSE(std::filesystem::exists(first.directory));
  EXPECT_NE(host.LogLineWith("left: door ended with exit code 0"), "");

  // The second hangs up: the door loses its carrier and ends with 1.
  close(second.connection);
  second.connection = -1;
  EXPECT_NE(host.LogLineWith("left: door ended with exit code 1"), "");
  EXPECT_FALSE(std::filesystem::exists(second.directory));

  EXPECT_EQ(host.Stop(), 0);
}

TEST_F(DoorhostTest, StoppingDoorhostEndsTheDoorsAndCleansUp) {
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal_number));
    Doorhost host(door_directory_);
    ASSERT_GT(host.port(), 0);
    Caller caller(host.port());
    ASSERT_TRUE(caller.marked);
    EXPECT_NE(host.LogLineWith("connected"), "");
    EXPECT_EQ(host.Stop(signal_number), 0);
    std::string rest;
    EXPECT_TRUE(ReadToEnd(caller.connection, rest));
    EXPECT_FALSE(std::filesystem::exists(caller.directory));
    EXPECT_EQ(host.LogLineWith(": ending "), "doorhost: ending 1 doors");
    EXPECT_NE(host.LogLineWith("left: door ended with"), "");
    EXPECT_EQ(host.LogLineWith("stopped"), "doorhost: stopped");
  }
}

TEST_F(DoorhostTest, DoorExitCodeIsLogged) {
  Doorhost host(door_directory_);
  Caller caller(host.port());
  WriteAll(caller.connection, "~e");
  EXPECT_NE(host.LogLineWith("left: door ended with exit code 7"), "");
}

TEST_F(DoorhostTest, ACallerWhoSendsNothingIsHungUpOnAndOneWhoTypesIsNot) {
  Doorhost host(door_directory_, {"--idle-limit", "2"});
  Caller silent(host.port());
  Caller typing(host.port());
  ASSERT_TRUE(silent.marked && typing.marked);
  // The typing caller keeps going well past the limit and is answered all along.
  for (int i = 0; i < 15; ++i) {
    ASSERT_EQ(typing.Ask("k", 1), "k") << "keystroke " << i;
    usleep(200000);
  }
  const std::string hung_up = host.LogLineWith("hung up on");
  EXPECT_NE(hung_up.find("caller 1 from"), std::string::npos) << hung_up;
  EXPECT_NE(hung_up.find("sent nothing for 2 s"), std::string::npos) << hung_up;
  const std::string left = host.LogLineWith("left: door ended with");
  EXPECT_NE(left.find("caller 1 from"), std::string::npos) << left;
  EXPECT_NE(left.find("exit code 1"), std::string::npos) << left;
  std::string rest;
  EXPECT_TRUE(ReadToEnd(silent.connection, rest)) << "the silent caller's connection ends";
  EXPECT_EQ(rest, "") << "nothing is said to the caller";
  EXPECT_FALSE(std::filesystem::exists(silent.directory));
  EXPECT_EQ(typing.Ask("x", 1), "x");
}

TEST_F(DoorhostTest, ACallerWhoNeverReadsIsHungUpOn) {
  Doorhost host(door_directory_, {"--unread-limit", "1", "--idle-limit", "0"});
  Caller caller(host.port());
  ASSERT_TRUE(caller.marked);
  // The door echoes all it gets; the caller reads none of it, so the door's
  // output fills both sides' buffers and stops.
  const std::string chunk(64 * 1024, 'x');
  for (int i = 0; i < 200; ++i) {
    if (send(caller.connection, chunk.data(), chunk.size(), MSG_DONTWAIT | MSG_NOSIGNAL) < 0) {
      if (errno != EAGAIN) break;
      usleep(20000);
    }
  }
  EXPECT_NE(host.LogLineWith("hung up on: took none of the door's output for 1 s", 20), "");
  EXPECT_NE(host.LogLineWith("left: door ended with exit code 1", 20), "");
  std::string rest;
  EXPECT_TRUE(ReadToEnd(caller.connection, rest, 20000)) << "the connection ends";
  EXPECT_FALSE(std::filesystem::exists(caller.directory));
}

const std::string kBusyLine = "All lines are busy. Please call again later.\r\n";

// What the callers of a burst heard, and what doorhost logged of them.
struct BurstHeard {
  std::size_t doors = 0;       // heard a door's telnet offer
  std::size_t busy = 0;        // heard the busy line, then the end
  std::size_t logged_doors = 0;
  std::size_t logged_busy = 0;
  std::vector<std::string> undecided;  // what the others heard
};

// `burst` callers connect to doorhost at once, and each reads for up to 10 s
// until what it hears is plainly a door or the busy line; then they hang up.
BurstHeard CallAtOnce(Doorhost& host, std::size_t burst) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(host.port()));
  std::vector<int> callers;
  for (std::size_t i = 0; i < burst; ++i) {
    const int caller = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (caller < 0) break;
    if (connect(caller, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
      ADD_FAILURE() << "connect: " << std::strerror(errno);
    }
    callers.push_back(caller);
  }
  std::vector<std::string> heard(callers.size());
  std::vector<bool> ended(callers.size(), false);
  auto door = [&](std::size_t i) { return heard[i].starts_with(doorhost_testing::kTelnetOffer); };
  auto busy = [&](std::size_t i) { return ended[i] && heard[i] == kBusyLine; };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    std::vector<pollfd> entries;
    std::vector<std::size_t> which;
    for (std::size_t i = 0; i < callers.size(); ++i) {
      if (door(i) || ended[i]) continue;
      entries.push_back({callers[i], POLLIN, 0});
      which.push_back(i);
    }
    if (entries.empty()) break;
    if (poll(entries.data(), entries.size(), 100) <= 0) continue;
    for (std::size_t k = 0; k < entries.size(); ++k) {
      if (entries[k].revents == 0) continue;
      char chunk[256];
      const ssize_t got = read(entries[k].fd, chunk, sizeof chunk);
      if (got > 0) {
        heard[which[k]].append(chunk, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EAGAIN) {
        ended[which[k]] = true;
      }
    }
  }
  BurstHeard result;
  for (std::size_t i = 0; i < callers.size(); ++i) {
    if (door(i)) {
      ++result.doors;
    } else if (busy(i)) {
      ++result.busy;
    } else {
      result.undecided.push_back(heard[i]);
    }
  }
  result.undecided.resize(result.undecided.size() + (burst - callers.size()), "(no socket)");
  while (result.logged_doors + result.logged_busy < burst) {
    const std::string line = host.NextLogLine();
    if (line.empty()) break;
    if (line.find(" connected: door pid ") != std::string::npos) ++result.logged_doors;
    if (line.find(" turned away") != std::string::npos) ++result.logged_busy;
  }
  for (const int caller : callers) close(caller);
  return result;
}

// Callers who all come at once: each hears a door (its telnet offer) or the
// busy line, up to the cap a door each, and each is logged.
TEST_F(DoorhostTest, EveryCallerOfABurstHearsADoorOrTheBusyLine) {
  constexpr std::size_t kCap = 64;  // doorhost's callers at once
  for (const std::size_t burst : {std::size_t{64}, std::size_t{128}}) {
    SCOPED_TRACE(std::to_string(burst) + " callers at once");
    Doorhost host(door_directory_);
    ASSERT_GT(host.port(), 0);
    const BurstHeard heard = CallAtOnce(host, burst);
    EXPECT_EQ(heard.doors, std::min(burst, kCap));
    EXPECT_EQ(heard.busy, burst - std::min(burst, kCap));
    EXPECT_TRUE(heard.undecided.empty()) << heard.undecided.size() << " heard neither, the first \""
                                         << heard.undecided.front() << "\"";
    EXPECT_EQ(heard.logged_doors, heard.doors);
    EXPECT_EQ(heard.logged_busy, heard.busy);
    EXPECT_EQ(host.Stop(), 0);
  }
}

// The cap is the sysop's to set: fewer callers than the default, or more
// than the 72 sources the loop once watched at most.
TEST_F(DoorhostTest, TheCapOfCallersAtOnceIsTheOneGiven) {
  for (const std::size_t cap : {std::size_t{5}, std::size_t{100}}) {
    SCOPED_TRACE("--max-callers " + std::to_string(cap));
    Doorhost host(door_directory_, {"--max-callers", std::to_string(cap)});
    ASSERT_GT(host.port(), 0);
    const std::size_t burst = cap + 10;
    const BurstHeard heard = CallAtOnce(host, burst);
    EXPECT_EQ(heard.doors, cap);
    EXPECT_EQ(heard.busy, burst - cap);
    EXPECT_TRUE(heard.undecided.empty()) << heard.undecided.size() << " heard neither";
    EXPECT_EQ(host.Stop(), 0);
  }
}

TEST(DoorhostCommandLineTest, MaxCallersIsANumberFrom1To10000) {
  for (const std::string value : {"0", "10001", "-3", "many", ""}) {
    SCOPED_TRACE(value);
    const Finished finished = RunDoorhost({"--port", "2323", "--door-dir", "/tmp", "--max-callers", value});
    EXPECT_EQ(finished.code, 2);
    EXPECT_NE(finished.err.find("--max-callers needs a number from 1 to 10000, not \"" + value + "\""),
              std::string::npos)
        << finished.err;
    EXPECT_EQ(std::count(finished.err.begin(), finished.err.end(), '\n'), 1) << finished.err;
  }
}

// With too few descriptors for the cap, the callers past what doorhost can
// hold hear the busy line too, and once they are gone a caller gets a door.
TEST_F(DoorhostTest, CallersPastTheDescriptorsLeftHearTheBusyLine) {
  Doorhost host(door_directory_, {}, FOSSIL_TEST_DOOR, 24);
  ASSERT_GT(host.port(), 0);
  const BurstHeard heard = CallAtOnce(host, 40);
  EXPECT_GT(heard.doors, 0u);
  EXPECT_GT(heard.busy, 0u);
  EXPECT_TRUE(heard.undecided.empty()) << heard.undecided.size() << " heard neither, the first \""
                                       << heard.undecided.front() << "\"";
  EXPECT_EQ(heard.logged_doors, heard.doors);
  EXPECT_EQ(heard.logged_busy, heard.busy);
  std::printf("%zu doors, %zu busy lines\n", heard.doors, heard.busy);
  // The doors end as their callers go; then there is room again.
  for (std::size_t i = 0; i < heard.doors; ++i) EXPECT_NE(host.LogLineWith("left: door ended"), "");
  Caller next(host.port());
  EXPECT_TRUE(next.offer_seen);
}

TEST_F(DoorhostTest, TheDoorGetsTheCallerAsTelnetWithTheOptionsAsked) {
  const std::string door = door_directory_ + "/door.sh";
  {
    std::ofstream script(door);
    script << "#!/bin/sh\necho \"$FOSSIL_COM1\" > setting.tmp && mv setting.tmp setting\n";
  }
  chmod(door.c_str(), 0700);
  const struct {
    std::vector<std::string> arguments;
    std::string options;
  } cases[] = {
      {{}, ",telnet"},
      {{"--utf8"}, ",telnet,utf8"},
      {{"--home"}, ",telnet,home"},
      {{"--home", "--utf8"}, ",telnet,utf8,home"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(door_directory_ + "/setting");
    Doorhost host(door_directory_, c.arguments, door);
    const int caller = fossil::testing::ConnectLoopback(host.port());
    EXPECT_NE(host.LogLineWith("left: door ended with exit code 0"), "");
    std::string setting;
    std::getline(std::ifstream(door_directory_ + "/setting"), setting);
    const std::size_t comma = setting.find(',');
    EXPECT_TRUE(setting.starts_with("fd:")) << setting;
    EXPECT_EQ(comma == std::string::npos ? "" : setting.substr(comma), c.options) << setting;
    close(caller);
  }
}

TEST(DoorhostCommandLineTest, UsageAndOneLineErrors) {
  char plain_file[] = "/tmp/doorhost-test-plain-XXXXXX";
  const int plain = mkstemp(plain_file);
  ASSERT_GE(plain, 0);
  close(plain);
  chmod(plain_file, 0644);
  const Finished bare = RunDoorhost({});
  EXPECT_EQ(bare.code, 2);
  EXPECT_TRUE(bare.err.starts_with("usage: doorhost --port <port> --door-dir <directory>")) << bare.err;

  const Finished help = RunDoorhost({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_TRUE(help.out.starts_with("usage: doorhost")) << help.out;
  EXPECT_EQ(help.err, "");

  const struct {
    std::vector<std::string> arguments;
    std::string message_part;
  } cases[] = {
      {{"--port", "x", "--door-dir", "/tmp"}, "--port needs a number from 0 to 65535, not \"x\""},
      {{"--port", "70000", "--door-dir", "/tmp"}, "--port needs a number"},
      {{"--door-dir", "/tmp"}, "--port is missing"},
      {{"--port", "2323"}, "--door-dir is missing"},
      {{"--port", "2323", "--door-dir"}, "--door-dir needs a value"},
      {{"--port", "2323", "--door-dir", "/nonexistent-door-dir"}, "door directory /nonexistent-door-dir: No such"},
      {{"--port", "2323", "--door-dir", plain_file}, "is not a directory"},
      {{"--port", "2323", "--door-dir", "/tmp", "--door", "/nonexistent/pakshow"}, "door program /nonexistent/pakshow"},
      {{"--port", "2323", "--door-dir", "/tmp", "--door", plain_file}, "is not an executable file"},
      {{"--port", "2323", "--door-dir", "/tmp", "--colour"}, "unknown argument \"--colour\""},
      {{"--port", "2323", "--door-dir", "/tmp", "--idle-limit", "-1"}, "--idle-limit needs seconds from 0 to 604800"},
      {{"--port", "2323", "--door-dir", "/tmp", "--unread-limit", "2m"}, "--unread-limit needs seconds"},
      {{"--port", "2323", "--door-dir", "/tmp", "--unread-limit"}, "--unread-limit needs a value"},
  };
  for (const auto& c : cases) {
    const Finished finished = RunDoorhost(c.arguments);
    EXPECT_EQ(finished.code, 2) << c.message_part;
    EXPECT_NE(finished.err.find(c.message_part), std::string::npos) << finished.err;
    EXPECT_TRUE(finished.err.starts_with("doorhost: ")) << finished.err;
    EXPECT_EQ(std::count(finished.err.begin(), finished.err.end(), '\n'), 1) << finished.err;
  }
  unlink(plain_file);
}

TEST(DoorhostCommandLineTest, PortInUseIsOneLine) {
  fossil::testing::TcpListener taken;
  const Finished finished = RunDoorhost({"--port", std::to_string(taken.port), "--door-dir", "/tmp", "--door", FOSSIL_TEST_DOOR});
  EXPECT_EQ(finished.code, 1);
  EXPECT_EQ(finished.err, "doorhost: cannot listen on 127.0.0.1:" + std::to_string(taken.port) +
                              ": Address already in use\n");
}

}  // namespace
