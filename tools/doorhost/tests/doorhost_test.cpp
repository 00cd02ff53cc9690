// doorhost as a process, with callers over loopback TCP and the small test
// door (it echoes through the FOSSIL driver) behind it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "link_fixture.h"

namespace {

using namespace std::string_literals;
using fossil::testing::ConnectLoopback;
using fossil::testing::ReadFor;
using fossil::testing::ReadToEnd;
using fossil::testing::WriteAll;

const std::string kTelnetOffer = "\xff\xfb\x01\xff\xfb\x03\xff\xfb\x00\xff\xfd\x00"s;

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
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    std::vector<char*> argv{const_cast<char*>(DOORHOST)};
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(DOORHOST, argv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  Finished finished;
  ReadToEnd(out[0], finished.out);
  ReadToEnd(err[0], finished.err);
  close(out[0]);
  close(err[0]);
  int status = 0;
  for (int tries = 0; tries < 500 && waitpid(pid, &status, WNOHANG) != pid; ++tries) usleep(10000);
  if (waitpid(pid, &status, WNOHANG) == 0) {  // it serves instead of refusing
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return finished;
  }
  finished.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return finished;
}

// doorhost serving on a free port, its log read line by line.
class Doorhost {
 public:
  explicit Doorhost(const std::string& door_directory) {
    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(err[1], 2);
      execl(DOORHOST, DOORHOST, "--port", "0", "--door-dir", door_directory.c_str(), "--door", FOSSIL_TEST_DOOR,
            static_cast<char*>(nullptr));
      _exit(127);
    }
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

  // The next line of the log, or "" after 5 s without one.
  std::string NextLogLine() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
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

  // The next log line that contains `part`.
  std::string LogLineWith(const std::string& part) {
    for (std::string line = NextLogLine(); !line.empty(); line = NextLogLine()) {
      if (line.find(part) != std::string::npos) return line;
    }
    return {};
  }

  // SIGTERM; returns the exit code.
  int Stop() {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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

class DoorhostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/doorhost-test-door-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    door_directory_ = name;
  }
  void TearDown() override { std::filesystem::remove_all(door_directory_); }
  std::string door_directory_;
};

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
  Doorhost host(door_directory_);
  ASSERT_GT(host.port(), 0);
  Caller caller(host.port());
  ASSERT_TRUE(caller.marked);
  EXPECT_EQ(host.Stop(), 0);
  std::string rest;
  EXPECT_TRUE(ReadToEnd(caller.connection, rest));
  EXPECT_FALSE(std::filesystem::exists(caller.directory));
}

TEST_F(DoorhostTest, DoorExitCodeIsLogged) {
  Doorhost host(door_directory_);
  Caller caller(host.port());
  WriteAll(caller.connection, "~e");
  EXPECT_NE(host.LogLineWith("left: door ended with exit code 7"), "");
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
