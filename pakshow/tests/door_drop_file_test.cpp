// The built door started as a BBS that writes DOOR32.SYS starts it: the
// caller's socket inherited, its handle in the drop file. A whole session on
// the demo door as a plain byte stream (comm type 1, and comm type 2 from a
// BBS that speaks telnet itself) and as telnet (comm type 2 with ,telnet,
// the caller's keys among telnet commands) gives the same screens.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "demo_door_session.h"
#include "proof_support.h"
#include "spawn_process.h"
#include "test_child.h"
#include "test_files.h"
#include "utf8_codec.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace std::string_literals;

const fs::path kBinDir = QBX_BIN_DIR;
const fs::path kDemoDoor = proof::DemoDoorDirectory();
const std::string kTelnetOffer = "\xff\xfb\x01\xff\xfb\x03\xff\xfb\x00\xff\xfd\x00"s;

struct Session {
  std::string stream;   // all the caller got
  std::string failure;  // empty when the session went through
  int exit_code = -1;
  std::string door_errors;
};

// Starts the door on the demo door directory with FOSSIL_COM1=door32:<drop
// file>, `handle` inherited, and the NAME=value entries of `environment`;
// the door's standard error goes to `errors`.
pid_t StartDoor(const fs::path& drop_file, int handle, const fs::path& temp, const fs::path& errors,
                const std::string& options, const std::vector<std::string>& environment = {}) {
  const int error_file = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  platform::SpawnRequest request;
  request.argv = {(kBinDir / "pakshow").string(), "1", "38400", temp.string()};
  request.environment = platform::EnvironmentWith("FOSSIL_COM1", "door32:" + drop_file.string() + options);
  for (const std::string& entry : environment) {
    const std::size_t equals = entry.find('=');
    platform::SetVariable(*request.environment, entry.substr(0, equals), entry.substr(equals + 1));
  }
  request.directory = kDemoDoor.string();
  request.input = platform::kNullDevice;
  request.output = platform::kNullDevice;
  if (error_file >= 0) request.error = error_file;
  request.pass = {{handle, handle}};
  request.inherit_open_descriptors = true;
  request.group = platform::ChildGroup::kOwnSession;
  const pid_t pid = platform::Spawn(request);
  if (error_file >= 0) close(error_file);
  return pid;
}

// A drop file as BBSes write it: eleven lines, CR LF.
std::string FullDropFile(int comm_type, int handle) {
  return std::to_string(comm_type) + "\r\n" + std::to_string(handle) +
         "\r\n38400\r\nQuorbex WHQ\r\n1\r\nJane Doe\r\njdoe\r\n100\r\n60\r\n1\r\n1\r\n";
}

// Only what names the connection.
std::string ShortDropFile(int comm_type, int handle) {
  return std::to_string(comm_type) + "\n" + std::to_string(handle) + "\n";
}

// Opens the demo's second pack, views its first file through every pause,
// leaves the pack and the door. A telnet caller's Enter is CR NUL, and
// telnet commands come between its keys.
Session CallDoor(int comm_type, const std::string& options = "",
                 std::string (*drop_file)(int, int) = FullDropFile) {
  Session session;
  const bool telnet = options.find(",telnet") != std::string::npos;
  const test_files::ScratchDirectory scratch("door32_session-");
  const proof::LoopbackListener bbs;
  proof::Connection caller(proof::ConnectLoopback(bbs.Port()));
  const int handle = bbs.Accept(5s);
  if (!caller.Open() || handle < 0) {
    session.failure = "no connection";
    return session;
  }
  proof::WriteWhole(scratch.Path() / "DOOR32.SYS", drop_file(comm_type, handle));
  fs::create_directory(scratch.Path() / "temp");
  const pid_t door =
      StartDoor(scratch.Path() / "DOOR32.SYS", handle, scratch.Path() / "temp", scratch.Path() / "errors", options);
  close(handle);  // the BBS hands the caller over

  // A telnet caller's keys come among telnet commands.
  proof::CallerKeys keys;
  if (telnet) keys = {"\r\0"s, "\xff\xf1\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0"s};
  proof::DemoSession played;
  played.directory = scratch.Path() / "temp";
  proof::PlayDemoSession(caller, 1, played, {}, keys);
  session.failure = played.failure;
  if (door <= 0) {
    session.failure = "the door could not be started";
  } else {
    session.exit_code = test_child::WaitOrKill(door, 30s).ExitCode();
  }
  session.stream = caller.Heard();
  session.door_errors = test_files::ReadWhole(scratch.Path() / "errors");
  return session;
}

// The data of a telnet stream: 0xFF 0xFF is one 0xFF; what the door offers
// of its own first is left out.
std::string TelnetData(std::string stream) {
  if (stream.starts_with(kTelnetOffer)) stream.erase(0, kTelnetOffer.size());
  std::string data;
  for (std::size_t i = 0; i < stream.size(); ++i) {
    data += stream[i];
    if (stream[i] == '\xff' && i + 1 < stream.size() && stream[i + 1] == '\xff') ++i;
  }
  return data;
}

TEST(DoorDropFileTest, AWholeSessionOnTheSocketTheDropFileNamesPlainShortAndAsTelnet) {
  if (!fs::exists(kBinDir / "pakshow")) GTEST_SKIP() << "the door is not built at " << kBinDir / "pakshow";
  if (!fs::exists(kDemoDoor / "packs.dat")) GTEST_SKIP() << "the demo door is not built at " << kDemoDoor;
  const Session plain = CallDoor(1);
  ASSERT_EQ(plain.failure, "") << ::testing::PrintToString(plain.stream);
  EXPECT_EQ(plain.exit_code, 0);
  // Standard error holds the sysop log, and no complaint of the driver.
  EXPECT_EQ(plain.door_errors.find("fossil:"), std::string::npos) << plain.door_errors;
  EXPECT_NE(plain.door_errors.find("end: exit code 0"), std::string::npos) << plain.door_errors;
  EXPECT_EQ(plain.stream.find(kTelnetOffer), std::string::npos) << "no telnet on a plain stream";

  for (const Session& same : {CallDoor(2), CallDoor(1, "", ShortDropFile)}) {
    ASSERT_EQ(same.failure, "") << ::testing::PrintToString(same.stream);
    EXPECT_EQ(same.exit_code, 0);
    EXPECT_EQ(same.stream, plain.stream);
  }

  const Session telnet = CallDoor(2, ",telnet");
  ASSERT_EQ(telnet.failure, "") << ::testing::PrintToString(telnet.stream);
  EXPECT_EQ(telnet.exit_code, 0);
  EXPECT_EQ(telnet.door_errors.find("fossil:"), std::string::npos) << telnet.door_errors;
  EXPECT_EQ(TelnetData(telnet.stream), plain.stream);
}

// A caller on a UTF-8 terminal gets the same session in UTF-8, with the
// cursor homed after each clear of the screen.
TEST(DoorDropFileTest, AUtf8SessionIsThePlainSessionInUtf8) {
  if (!fs::exists(kBinDir / "pakshow")) GTEST_SKIP() << "the door is not built at " << kBinDir / "pakshow";
  if (!fs::exists(kDemoDoor / "packs.dat")) GTEST_SKIP() << "the demo door is not built at " << kDemoDoor;
  const Session plain = CallDoor(1);
  ASSERT_EQ(plain.failure, "") << ::testing::PrintToString(plain.stream);
  const Session utf8 = CallDoor(1, ",utf8");
  ASSERT_EQ(utf8.failure, "") << ::testing::PrintToString(utf8.stream);
  EXPECT_EQ(utf8.exit_code, 0);
  ASSERT_NE(utf8.stream, plain.stream);

  std::string stream = utf8.stream;
  fossil::Utf8Codec codec;
  std::vector<std::uint8_t> bytes(stream.begin(), stream.end());
  bytes.resize(codec.Decode(bytes.data(), bytes.size(), bytes.data()));
  std::string cp437(bytes.begin(), bytes.end());
  std::size_t homes = 0;
  for (std::size_t at = cp437.find("\x1B[2J\x1B[H"); at != std::string::npos; at = cp437.find("\x1B[2J\x1B[H", at)) {
    cp437.erase(at + 4, 3);
    at += 4;
    ++homes;
  }
  EXPECT_GT(homes, 0u);
  EXPECT_EQ(cp437, plain.stream);
}

// A caller on a drop file of a door in a session of its own; the door is
// killed should the test end before it does.
class DropFileCall {
 public:
  // Lines 3 on of the drop file follow comm type 2 and the handle.
  DropFileCall(const fs::path& dir, const std::string& later_lines, const std::vector<std::string>& environment)
      : dir_(dir) {
    const int handle = bbs_.Accept(5s);
    fs::create_directories(dir / "temp");
    proof::WriteWhole(dir / "DOOR32.SYS", "2\r\n" + std::to_string(handle) + "\r\n" + later_lines);
    started_ = std::chrono::steady_clock::now();
    if (handle >= 0) {
      door_ = StartDoor(dir / "DOOR32.SYS", handle, dir / "temp", dir / "errors", "", environment);
      close(handle);
    }
  }
  ~DropFileCall() {
    if (door_ > 0 && exit_code_ < 0) {
      kill(door_, SIGKILL);
      waitpid(door_, nullptr, 0);
    }
  }
  DropFileCall(const DropFileCall&) = delete;
  DropFileCall& operator=(const DropFileCall&) = delete;

  proof::Connection& Caller() { return caller_; }
  pid_t Door() const { return door_; }
  bool Started() const { return door_ > 0 && caller_.Open(); }
  // The door's exit code once it ended, or -1 while it runs.
  int ExitCode() {
    int status = 0;
    if (exit_code_ < 0 && door_ > 0 && waitpid(door_, &status, WNOHANG) == door_) {
      exit_code_ = platform::ExitCodeOf(status);
      ended_ = std::chrono::steady_clock::now();
    }
    return exit_code_;
  }
  std::chrono::milliseconds Lasted() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(ended_ - started_);
  }
  std::chrono::steady_clock::time_point StartedAt() const { return started_; }
  bool TempHoldsNothing() const { return fs::is_empty(dir_ / "temp"); }

 private:
  fs::path dir_;
  proof::LoopbackListener bbs_;
  proof::Connection caller_{proof::ConnectLoopback(bbs_.Port())};
  pid_t door_ = -1;
  int exit_code_ = -1;
  std::chrono::steady_clock::time_point started_, ended_;
};

// Lines 3 to 11 of a drop file for this caller, time and node.
std::string LaterLines(const std::string& handle, int minutes_left, int node) {
  return "38400\r\nQuorbex WHQ\r\n1\r\nJane Doe\r\n" + handle + "\r\n100\r\n" + std::to_string(minutes_left) + "\r\n1\r\n" +
         std::to_string(node) + "\r\n";
}

// The lines of `log` from the session of this node and process.
std::vector<std::string> SessionLines(const std::string& log, int node, pid_t pid) {
  const std::string name = " pakshow node " + std::to_string(node) + " pid " + std::to_string(pid) + ": ";
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = log.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = log.substr(start, end - start);
    if (line.find(name) != std::string::npos) lines.push_back(line.substr(line.find(name) + name.size()));
  }
  return lines;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& wanted) {
  return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

std::size_t LineCount(const std::string& log) { return static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n')); }

// Two nodes share one log: every line says whose it is, the start line who called.
TEST(DoorDropFileTest, EachLogLineOfTwoConcurrentSessionsNamesItsOwnNode) {
  if (!fs::exists(kBinDir / "pakshow")) GTEST_SKIP() << "the door is not built at " << kBinDir / "pakshow";
  if (!fs::exists(kDemoDoor / "packs.dat")) GTEST_SKIP() << "the demo door is not built at " << kDemoDoor;
  const test_files::ScratchDirectory scratch("door32_nodes-");
  const std::string log_setting = "PAKSHOW_LOG=" + (scratch.Path() / "sysop.log").string();
  DropFileCall alice(scratch.Path() / "node3", LaterLines("alice", 60, 3), {log_setting});
  DropFileCall bob(scratch.Path() / "node7", LaterLines("bob", 45, 7), {log_setting});
  ASSERT_TRUE(alice.Started() && bob.Started());
  // Both open a pack before either leaves it.
  for (DropFileCall* call : {&alice, &bob}) {
    ASSERT_TRUE(call->Caller().Hear("qUORBEX pack #3", 30s));
    call->Caller().Send("\x1B[B\r");
  }
  for (DropFileCall* call : {&alice, &bob}) {
    ASSERT_TRUE(call->Caller().Hear("NOSAUCE.ANS", 30s));
    const std::size_t from = call->Caller().Heard().size();
    call->Caller().Send("\x1B");
    ASSERT_TRUE(call->Caller().Hear("HOLD ON - CLEARING TEMP DIRECTORY", 30s, from));
    ASSERT_TRUE(call->Caller().Hear("qUORBEX pack #3", 30s, call->Caller().Heard().find("HOLD ON - CLEARING", from)));
    call->Caller().Send("\x1B");
  }
  ASSERT_TRUE(proof::WaitUntil([&] { return alice.ExitCode() >= 0 && bob.ExitCode() >= 0; }, 30s));
  EXPECT_EQ(alice.ExitCode(), 0);
  EXPECT_EQ(bob.ExitCode(), 0);

  const std::string log = test_files::ReadWhole(scratch.Path() / "sysop.log");
  const std::vector<std::string> alices = SessionLines(log, 3, alice.Door());
  const std::vector<std::string> bobs = SessionLines(log, 7, bob.Door());
  EXPECT_EQ(alices.size() + bobs.size(), LineCount(log)) << "no line without its session\n" << log;
  const std::string pack = "pack opened: " + (kDemoDoor / "packs" / "QBX-9602.ZIP").string();
  for (const auto& [lines, start] :
       {std::pair{alices, ", caller alice, 60 minutes left"}, std::pair{bobs, ", caller bob, 45 minutes left"}}) {
    ASSERT_FALSE(lines.empty()) << log;
    EXPECT_TRUE(lines.front().starts_with("start 1 38400 ") && lines.front().ends_with(start)) << log;
    EXPECT_TRUE(HasLine(lines, pack)) << log;
    EXPECT_EQ(lines.back(), "end: exit code 0, normal end") << log;
  }
}

// A caller with one minute left is ended after it inside a pack, another
// after a minute without a key (the key it pressed 10 s in starting the
// minute again), each as by its own Esc: notice, exit code 0, nothing left.
TEST(DoorDropFileTest, TheCallersTimeAndTheIdleLimitEndTheSessionAsTheCallersEscDoes) {
  if (!fs::exists(kBinDir / "pakshow")) GTEST_SKIP() << "the door is not built at " << kBinDir / "pakshow";
  if (!fs::exists(kDemoDoor / "packs.dat")) GTEST_SKIP() << "the demo door is not built at " << kDemoDoor;
  const test_files::ScratchDirectory scratch("door32_limits-");
  const std::string log_setting = "PAKSHOW_LOG=" + (scratch.Path() / "sysop.log").string();
  DropFileCall timed(scratch.Path() / "node1", LaterLines("alice", 1, 1), {log_setting});
  DropFileCall idle(scratch.Path() / "node2", LaterLines("bob", 100, 2), {log_setting, "PAKSHOW_IDLE_MINUTES=1"});
  ASSERT_TRUE(timed.Started() && idle.Started());
  ASSERT_TRUE(timed.Caller().Hear("qUORBEX pack #3", 30s));
  timed.Caller().Send("\x1B[B\r");
  ASSERT_TRUE(timed.Caller().Hear("NOSAUCE.ANS", 30s));
  ASSERT_TRUE(idle.Caller().Hear("qUORBEX pack #3", 30s));
  std::this_thread::sleep_until(idle.StartedAt() + 10s);
  idle.Caller().Send("\x1B[B");
  ASSERT_TRUE(proof::WaitUntil([&] { return timed.ExitCode() >= 0 && idle.ExitCode() >= 0; }, 150s));

  const std::string log = test_files::ReadWhole(scratch.Path() / "sysop.log");
  const struct {
    DropFileCall& call;
    int node;
    std::chrono::milliseconds at_least;
    std::string notice;
    std::string logged;
    std::string end;
  } ends[] = {
      {timed, 1, 60s, "YOUR TIME IS UP - BACK TO THE BBS",
       "time up: 1 minute left at the start (drop file); the session ends", "end: exit code 0, time up"},
      {idle, 2, 70s, "IDLE TOO LONG - BACK TO THE BBS  ",
       "idle: no key for 1 minute (PAKSHOW_IDLE_MINUTES); the session ends", "end: exit code 0, idle limit"},
  };
  for (const auto& e : ends) {
    SCOPED_TRACE(e.node);
    EXPECT_EQ(e.call.ExitCode(), 0);
    EXPECT_GE(e.call.Lasted(), e.at_least - 500ms);
    EXPECT_LT(e.call.Lasted(), e.at_least + 30s) << "a generous bound for a loaded machine";
    ASSERT_TRUE(e.call.Caller().HearEnd(30s));
    EXPECT_TRUE(e.call.Caller().Heard().ends_with("\x1B[0m\x1B[23;25H" + e.notice))
        << ::testing::PrintToString(e.call.Caller().Heard().substr(e.call.Caller().Heard().size() - 80));
    EXPECT_TRUE(e.call.TempHoldsNothing()) << "the extraction directory is gone";
    const std::vector<std::string> lines = SessionLines(log, e.node, e.call.Door());
    EXPECT_TRUE(HasLine(lines, e.logged)) << log;
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), e.end) << log;
  }
}

}  // namespace
