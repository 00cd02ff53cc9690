// The door scripts of the demo door directory, each started exactly as the
// BBS it is written for starts it, with the real door behind it:
//   ENiGMA½ (abracadabra): the script on a pty sized to the caller, which is
//     also its controlling terminal; io: socket has the door connect back to a
//     loopback port, io: stdio has the caller on the pty. A hang-up is SIGHUP.
//   Synchronet, I/O method Standard: the same pty on standard input and
//     output; a hang-up is SIGHUP, then SIGTERM and SIGKILL 5 s apart.
//   Synchronet, I/O method Socket: /dev/null on standard input and output,
//     the passthru socket inherited and named in door32.sys (%f) or on the
//     command line (%H); a hang-up closes it.
//   Synchronet's doors have their standard error in the BBS log.
// And the sysop guide prints every script byte for byte.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pkunzip_test_support.h"
#include "proof_support.h"
#include "spawn_process.h"
#include "test_files.h"
#include "utf8_codec.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_files::ReadWhole;

const fs::path kSourceScripts = fs::path(QBX_SOURCE_DIR) / "tools/make_demo/door_scripts";
const fs::path kGuide = fs::path(QBX_SOURCE_DIR) / "docs/sysop-guide.md";
const fs::path kDemoDoor = proof::DemoDoorDirectory();
const fs::path kTemplate = fs::path(QBX_BIN_DIR) / ".." / "door-template";
const std::string kLastMenuRow = "qUORBEX pack #3";

// The shipped scripts by name, with their bytes.
std::map<std::string, std::string> ShippedScripts() {
  std::map<std::string, std::string> scripts;
  for (const fs::directory_entry& entry : fs::directory_iterator(kSourceScripts)) {
    if (entry.path().extension() == ".sh") scripts[entry.path().filename().string()] = ReadWhole(entry.path());
  }
  return scripts;
}

// Every ```sh block of the guide that is a whole script.
std::vector<std::string> GuideScripts() {
  const std::string guide = ReadWhole(kGuide);
  const std::string open = "```sh\n";
  std::vector<std::string> blocks;
  for (std::size_t at = guide.find(open); at != std::string::npos; at = guide.find(open, at + 1)) {
    const std::size_t start = at + open.size();
    const std::size_t end = guide.find("```", start);
    if (end == std::string::npos) break;
    const std::string block = guide.substr(start, end - start);
    if (block.starts_with("#!")) blocks.push_back(block);
  }
  return blocks;
}

TEST(DoorScripts, TheGuidePrintsEveryShippedScriptVerbatim) {
  const std::map<std::string, std::string> shipped = ShippedScripts();
  ASSERT_EQ(shipped.size(), 4u);
  std::map<std::string, int> printed;
  for (const std::string& block : GuideScripts()) {
    // The second line names the script: "# <name> <arguments>".
    const std::size_t name_at = block.find("\n# ") + 3;
    const std::string name = block.substr(name_at, block.find(' ', name_at) - name_at);
    ASSERT_EQ(shipped.count(name), 1u) << "the guide prints a script that is not shipped:\n" << block;
    EXPECT_EQ(block, shipped.at(name)) << name;
    ++printed[name];
  }
  for (const auto& [name, bytes] : shipped) EXPECT_EQ(printed[name], 1) << name << " printed once in the guide";
}

TEST(DoorScripts, TheDemoDoorAndTheTemplateHoldThemExecutable) {
  for (const fs::path& door : {kDemoDoor, kTemplate}) {
    for (const auto& [name, bytes] : ShippedScripts()) {
      EXPECT_EQ(ReadWhole(door / name), bytes) << door / name;
      struct stat info {};
      ASSERT_EQ(::stat((door / name).c_str(), &info), 0) << door / name;
      EXPECT_EQ(info.st_mode & 07777, 0755u) << door / name;
    }
  }
}

// A script started without its arguments says how to call it, on one line.
TEST(DoorScripts, MissingArgumentsGetAUsageLine) {
  for (const auto& [name, bytes] : ShippedScripts()) {
    const pkunzip::testing::RunResult run = pkunzip::testing::RunProgram({(kDemoDoor / name).string()});
    EXPECT_EQ(run.exit_code, 2) << name;
    EXPECT_EQ(run.output.rfind("usage: ", 0), 0u) << run.output;
    EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << run.output;
  }
}

// How the BBS starts the door and hears the caller.
enum class Bbs {
  kEnigmaSocket,
  kEnigmaStdio,
  kSynchronetStdio,
  kSynchronetStdioUtf8,  // Translate Character Set off, %> on the command line
  kSynchronetDoor32,
  kSynchronetDescriptor,
};

const char* Name(Bbs bbs) {
  switch (bbs) {
    case Bbs::kEnigmaSocket: return "ENiGMA io: socket";
    case Bbs::kEnigmaStdio: return "ENiGMA io: stdio";
    case Bbs::kSynchronetStdio: return "Synchronet Standard";
    case Bbs::kSynchronetStdioUtf8: return "Synchronet Standard, %> UTF-8";
    case Bbs::kSynchronetDoor32: return "Synchronet Socket, DOOR32.SYS";
    case Bbs::kSynchronetDescriptor: return "Synchronet Socket, %H";
  }
  return "";
}

bool OnPty(Bbs bbs) { return bbs != Bbs::kSynchronetDoor32 && bbs != Bbs::kSynchronetDescriptor; }
bool Enigma(Bbs bbs) { return bbs == Bbs::kEnigmaSocket || bbs == Bbs::kEnigmaStdio; }

class DoorScriptsSession : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kDemoDoor / "packs.dat") || !fs::exists(kDemoDoor / "pakshow")) {
      GTEST_SKIP() << "the demo door is not built at " << kDemoDoor;
    }
  }
  void TearDown() override { EndDoor(); }

  // Starts the script for `bbs` in a fresh node; false with failure_ set when
  // the caller is not connected.
  bool Start(Bbs bbs) {
    EndDoor();
    node_ = std::make_unique<test_files::ScratchDirectory>("door_scripts-");
    caller_.reset();
    terminal_.reset();
    platform::SpawnRequest request;
    request.group = platform::ChildGroup::kOwnSession;
    int pty_slave = -1;
    int handle = -1;
    std::unique_ptr<proof::LoopbackListener> listener;
    if (OnPty(bbs)) {
      int master = -1;
      winsize size{};
      size.ws_col = 80;
      size.ws_row = Enigma(bbs) ? 25 : 24;
      if (::openpty(&master, &pty_slave, nullptr, nullptr, &size) != 0) return Fail("no pty");
      ::fcntl(master, F_SETFD, FD_CLOEXEC);
      request.input = request.output = request.error = pty_slave;
      request.in_child = [] { ::ioctl(STDIN_FILENO, TIOCSCTTY, 0); };
      (bbs == Bbs::kEnigmaSocket ? terminal_ : caller_) = std::make_unique<proof::Connection>(master);
    } else {
      request.input = request.output = platform::kNullDevice;
    }
    if (!Enigma(bbs)) {
      bbs_log_ = ::open((node_->Path() / "bbs.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      request.error = bbs_log_;
    }
    if (!OnPty(bbs) || bbs == Bbs::kEnigmaSocket) listener = std::make_unique<proof::LoopbackListener>();

    temp_ = node_->Path() / "temp";  // Synchronet's %g, ENiGMA's {userAreaDir}
    const std::string script = bbs == Bbs::kEnigmaSocket ? "pakshow-socket.sh"
                               : OnPty(bbs)              ? "pakshow-stdio.sh"
                               : bbs == Bbs::kSynchronetDoor32 ? "pakshow-door32.sh"
                                                               : "pakshow-fd.sh";
    if (Enigma(bbs)) {
      // cmd is a full path; cwd defaults to its directory.
      request.argv = {(kDemoDoor / script).string()};
      if (bbs == Bbs::kEnigmaSocket) request.argv.push_back(std::to_string(listener->Port()));
      request.argv.push_back(temp_.string());
    } else {
      // Start-up Directory the door's, the command line ./<script> with %g
      // ending in a slash, as Synchronet expands it.
      fs::create_directory(temp_);
      request.argv = {"./" + script};
      if (bbs == Bbs::kSynchronetDoor32) request.argv.push_back((node_->Path() / "door32.sys").string());
      if (bbs == Bbs::kSynchronetDescriptor) request.argv.push_back("");  // the handle, below
      request.argv.push_back(temp_.string() + "/");
      if (bbs == Bbs::kSynchronetStdioUtf8) request.argv.push_back("UTF-8");
    }
    request.directory = kDemoDoor.string();

    if (!OnPty(bbs)) {
      // The passthru socket: the BBS keeps one end, the door inherits the other.
      caller_ = std::make_unique<proof::Connection>(proof::ConnectLoopback(listener->Port()));
      handle = listener->Accept(5s);
      if (!caller_->Open() || handle < 0) {
        if (bbs_log_ >= 0) ::close(bbs_log_);
        bbs_log_ = -1;
        return Fail("no passthru socket");
      }
      request.pass = {{handle, handle}};
      if (bbs == Bbs::kSynchronetDescriptor) request.argv[1] = std::to_string(handle);
      proof::WriteWhole(node_->Path() / "door32.sys", "2\n" + std::to_string(handle) +
                                                          "\n38400\nSynchronet 3.22a\n1\nJane Doe\njdoe\n90\n42\n1\n3\n");
    }
    door_ = platform::Spawn(request);
    if (pty_slave >= 0) ::close(pty_slave);
    if (handle >= 0) ::close(handle);
    if (bbs_log_ >= 0) ::close(bbs_log_);
    bbs_log_ = -1;
    if (door_ <= 0) return Fail("the script could not be started");
    if (bbs == Bbs::kEnigmaSocket) {
      caller_ = std::make_unique<proof::Connection>(listener->Accept(30s));
      if (!caller_->Open()) return Fail("the door never connected back");
    }
    return true;
  }

  bool Fail(const std::string& why) {
    failure_ = why;
    return false;
  }

  // Reads what the caller gets until `done`, for at most 30 s. The door's
  // own pty, when the caller is elsewhere, is read and its bytes dropped, as
  // ENiGMA½ does: the door draws the sysop's screen there.
  bool Await(const std::function<bool()>& done) {
    return proof::WaitUntil(
        [&] {
          caller_->Drain();
          if (terminal_) terminal_->Drain();
          return done();
        },
        30s);
  }

  bool Hear(const std::string& text, std::size_t from = 0) {
    if (Await([&] { return caller_->Heard().find(text, from) != std::string::npos; })) return true;
    if (failure_.empty()) failure_ = "never heard \"" + text + "\" after byte " + std::to_string(from);
    return false;
  }

  // Opens pack #3 from the menu; its list shown, the door's extraction
  // directory holds it.
  bool OpenLastPack() {
    if (!Hear(kLastMenuRow)) return false;
    const std::size_t from = caller_->Heard().size();
    caller_->Send("\x1B[B\x1B[B\r");
    if (!Hear("MAZEFI~1.ANS", from)) return false;
    if (!proof::Listing(proof::DoorExtractionDirectory(temp_)).empty()) return true;
    return Fail("the list is shown, but nothing was extracted into " + temp_.string());
  }

  // Leaves the pack and the door with Esc.
  bool Leave() {
    const std::size_t from = caller_->Heard().size();
    caller_->Send("\x1B");
    if (!Hear("HOLD ON - CLEARING TEMP DIRECTORY", from)) return false;
    if (!Hear(kLastMenuRow, caller_->Heard().find("HOLD ON - CLEARING", from))) return false;
    caller_->Send("\x1B");
    if (Await([&] { return caller_->Ended(); })) return true;
    return Fail("the caller's line stayed open after the door was left");
  }

  // The door's status once it ended within `limit`.
  bool Ended(int& status, std::chrono::milliseconds limit) {
    if (!proof::WaitUntil([&] { return ::waitpid(door_, &status, WNOHANG) == door_; }, limit)) return false;
    door_ = -1;
    return true;
  }

  // SIGHUP, then SIGTERM and SIGKILL 5 s apart, until the door ends: the
  // signal it ended after (-1 never).
  int HangUpBySignals(int& status) {
    for (const int signal_number : {SIGHUP, SIGTERM, SIGKILL}) {
      ::kill(door_, signal_number);
      if (Ended(status, 5s)) return signal_number;
    }
    return -1;
  }

  void EndDoor() {
    if (door_ > 0) {
      ::kill(door_, SIGKILL);
      ::waitpid(door_, nullptr, 0);
    }
    door_ = -1;
  }

  // What the door's temporary directory holds: nothing once the door is gone.
  std::vector<std::string> TempListing() const { return proof::Listing(temp_); }
  std::string BbsLog() const { return ReadWhole(node_->Path() / "bbs.log"); }

  std::unique_ptr<test_files::ScratchDirectory> node_;
  fs::path temp_;
  pid_t door_ = -1;
  int bbs_log_ = -1;
  std::unique_ptr<proof::Connection> caller_;
  std::unique_ptr<proof::Connection> terminal_;  // the door's pty when the caller is on a socket (ENiGMA½)
  std::string failure_;
};

// CP437 of a UTF-8 stream, without the ESC[H the door adds after each ESC[2J.
std::string AsCp437WithoutHomes(const std::string& stream) {
  fossil::Utf8Codec codec;
  std::vector<std::uint8_t> bytes(stream.begin(), stream.end());
  bytes.resize(codec.Decode(bytes.data(), bytes.size(), bytes.data()));
  std::string cp437(bytes.begin(), bytes.end());
  for (std::size_t at = cp437.find("\x1B[2J\x1B[H"); at != std::string::npos; at = cp437.find("\x1B[2J\x1B[H", at)) {
    cp437.erase(at + 4, 3);
  }
  return cp437;
}

TEST_F(DoorScriptsSession, EachScriptServesAWholeSessionAsItsBbsStartsIt) {
  std::map<Bbs, std::string> streams;
  for (const Bbs bbs : {Bbs::kEnigmaSocket, Bbs::kEnigmaStdio, Bbs::kSynchronetStdio, Bbs::kSynchronetStdioUtf8,
                        Bbs::kSynchronetDoor32, Bbs::kSynchronetDescriptor}) {
    SCOPED_TRACE(Name(bbs));
    failure_.clear();
    const bool served = Start(bbs) && OpenLastPack() && Leave();
    ASSERT_TRUE(served) << failure_ << "\n" << ::testing::PrintToString(caller_ ? caller_->Heard() : "");
    int status = 0;
    ASSERT_TRUE(Ended(status, 30s)) << "the door did not end";
    EXPECT_EQ(platform::ExitCodeOf(status), 0);
    EXPECT_EQ(TempListing(), std::vector<std::string>{}) << "the door's own directory is gone";
    const std::string& stream = caller_->Heard();
    EXPECT_EQ(stream.find("exit code"), std::string::npos) << "no log line reaches the caller";
    if (!Enigma(bbs)) {
      EXPECT_NE(BbsLog().find("exit code 0"), std::string::npos) << "the door's log in the BBS's:\n" << BbsLog();
      EXPECT_EQ(BbsLog().find("fossil:"), std::string::npos) << BbsLog();
    }
    streams[bbs] = stream;
  }
  // The same keys give the caller the same bytes however the BBS hands the
  // door over: no telnet of the door's own on a line the BBS speaks telnet on.
  const std::string& first = streams[Bbs::kEnigmaSocket];
  for (const auto& [bbs, stream] : streams) {
    if (bbs == Bbs::kSynchronetStdioUtf8) {
      EXPECT_NE(stream, first);
      EXPECT_EQ(AsCp437WithoutHomes(stream), first) << "the same session in UTF-8";
    } else {
      EXPECT_EQ(stream, first) << Name(bbs);
    }
  }
}

TEST_F(DoorScriptsSession, AHangUpEndsTheDoorAsEachBbsHangsUp) {
  for (const Bbs bbs : {Bbs::kEnigmaSocket, Bbs::kEnigmaStdio, Bbs::kSynchronetStdio, Bbs::kSynchronetDoor32,
                        Bbs::kSynchronetDescriptor}) {
    SCOPED_TRACE(Name(bbs));
    failure_.clear();
    ASSERT_TRUE(Start(bbs) && OpenLastPack()) << failure_;
    // The script ran the door in its place: the BBS signals the door itself.
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(door_) + "/exe").filename(), "pakshow");
    int status = 0;
    if (OnPty(bbs)) {
      // The BBS signals the door; the pty stays open until the door is gone.
      EXPECT_EQ(HangUpBySignals(status), SIGHUP) << "SIGHUP alone ends the door";
    } else {
      // The passthru socket closes; the door sees its carrier lost.
      caller_->Hangup();
      ASSERT_TRUE(Ended(status, 30s)) << "the door did not notice the hang-up";
      EXPECT_EQ(platform::ExitCodeOf(status), 1);
    }
    EXPECT_EQ(TempListing(), std::vector<std::string>{}) << "the extraction directory is gone";
  }
}

}  // namespace
