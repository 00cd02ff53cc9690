// The built door as a BBS runs it: the caller on a TCP connection the door
// makes (tcp:), the sysop's screen either absent or a real terminal in tmux.
// Keys split across packets, a sysop window too small, hang-ups and signals
// while the extractor runs.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "demo_door_session.h"
#include "door_records.h"
#include "proof_support.h"
#include "spawn_process.h"
#include "test_files.h"
#include "tmux_pane.h"
#include "utf8_codec.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using terminal_testing::Dump;
using terminal_testing::Shows;
using terminal_testing::TmuxPane;

const fs::path kBinDir = QBX_BIN_DIR;
const fs::path kDemoDoor = proof::DemoDoorDirectory();

// Running, not a zombie that nobody has reaped yet.
bool Alive(pid_t pid) {
  if (pid <= 0) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t after_name = text.rfind(')');
  return after_name != std::string::npos && after_name + 2 < text.size() && text[after_name + 2] != 'Z';
}

int PidIn(const fs::path& file) {
  std::ifstream in(file);
  int pid = 0;
  in >> pid;
  return pid;
}

// The door run without any terminal, as most BBSes run it: standard input
// and output /dev/null, the caller reached through tcp: on `port`.
class HeadlessDoor {
 public:
  HeadlessDoor(const fs::path& door_dir, const fs::path& temp, int port) {
    platform::SpawnRequest request;
    request.program = (door_dir / "pakshow").string();
    request.argv = {"pakshow", "1", "38400", temp.string()};
    request.environment = platform::EnvironmentWith("FOSSIL_COM1", "tcp:127.0.0.1:" + std::to_string(port));
    request.directory = door_dir.string();
    request.input = platform::kNullDevice;
    request.output = platform::kNullDevice;
    request.inherit_open_descriptors = true;
    request.group = platform::ChildGroup::kOwnGroup;
    pid_ = platform::Spawn(request);
  }
  ~HeadlessDoor() {
    if (pid_ > 0 && !status_) {
      ::kill(-pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  pid_t Pid() const { return pid_; }
  void Signal(int signal_number) const { ::kill(pid_, signal_number); }
  // The wait status once the door ended within `limit`, or -1.
  int WaitFor(std::chrono::milliseconds limit) {
    proof::WaitUntil([this] {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
      return status_.has_value();
    }, limit);
    return status_ ? *status_ : -1;
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

class DoorFieldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kDemoDoor / "packs.dat")) GTEST_SKIP() << "the demo door is not built at " << kDemoDoor;
    fs::create_directory(temp_);
  }
  // The caller: the connection the door makes to the listener.
  std::unique_ptr<proof::Connection> Answer() {
    const int fd = listener_.Accept(10s);
    return std::make_unique<proof::Connection>(fd);
  }
  // A door directory whose pkunzip.exe stands for a long extraction: it
  // starts a child of its own (as ours starts unzip) and both wait; a
  // stubborn one ignores SIGTERM, and so does its child.
  fs::path SlowExtractorDoor(bool stubborn = false) {
    const fs::path door = scratch_.Path() / (stubborn ? "stubborn-door" : "door");
    fs::create_directory(door);
    fs::copy_file(kDemoDoor / "pakshow.ans", door / "pakshow.ans");
    fs::create_symlink(kBinDir / "pakshow", door / "pakshow");
    std::ofstream(door / "pkunzip.exe") << "#!/bin/sh\n" << (stubborn ? "trap '' TERM\n" : "") << "sleep 300 &\necho $! > " << (scratch_.Path() / "unzip.pid")
                                        << "\necho $$ > " << (scratch_.Path() / "pkunzip.pid") << "\nwait\n";
    fs::permissions(door / "pkunzip.exe", fs::perms::owner_all);
    std::ofstream(door / "big.zip") << "PK";
    std::ofstream(door / "packs.dat", std::ios::binary)
        << door_testing::PackRecord("a big pack", (door / "big.zip").string());
    return door;
  }
  // Waits until the stand-in extractor and its child both run; their pids.
  std::pair<pid_t, pid_t> ExtractorRunning() {
    const fs::path pkunzip = scratch_.Path() / "pkunzip.pid";
    const fs::path unzip = scratch_.Path() / "unzip.pid";
    proof::WaitUntil([&] { return PidIn(pkunzip) > 0 && PidIn(unzip) > 0; }, 10s);
    return {PidIn(pkunzip), PidIn(unzip)};
  }

  const test_files::ScratchDirectory scratch_{"door_field-"};
  const fs::path temp_ = scratch_.Path() / "T";
  const proof::LoopbackListener listener_;
};

// Without a terminal a delay is still a delay: the rest of a cursor key that
// comes 20 ms after its ESC is waited for, and the key is Down, not Esc.
TEST_F(DoorFieldTest, ACursorKeySplitAcrossPacketsIsOneKeyWithoutATerminal) {
  HeadlessDoor door(kDemoDoor, temp_, listener_.Port());
  auto caller = Answer();
  ASSERT_TRUE(caller->Open());
  ASSERT_TRUE(caller->Hear("qUORBEX pack #2", 10s)) << caller->Heard();
  ASSERT_TRUE(caller->Send("\x1B"));
  std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(caller->Send("[B"));
  std::this_thread::sleep_for(200ms);
  ASSERT_TRUE(caller->Send("\r"));
  ASSERT_TRUE(caller->Hear("MEMBERS.ANS", 10s)) << "the second pack did not open: " << caller->Heard();
  EXPECT_EQ(door.WaitFor(0ms), -1) << "the door ended";
}

// A sysop window below 80x25 shows its notice, and the caller is served in
// full meanwhile: keys, a pack, and a hang-up that ends the door at once.
TEST_F(DoorFieldTest, ASmallSysopWindowNeitherStopsTheCallerNorHidesAHangUp) {
  if (!terminal_testing::TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  const fs::path exit_file = scratch_.Path() / "exit";
  TmuxPane pane(40, 10, "cd " + kDemoDoor.string() + " && FOSSIL_COM1=tcp:127.0.0.1:" +
                            std::to_string(listener_.Port()) + " ./pakshow 1 38400 " + temp_.string() +
                            "; echo $? > " + exit_file.string() + "; sleep 600");
  auto caller = Answer();
  ASSERT_TRUE(caller->Open());
  ASSERT_TRUE(caller->Hear("qUORBEX pack #2", 10s)) << caller->Heard();
  EXPECT_TRUE(terminal_testing::WaitUntil([&] { return Shows(pane.Capture(), "This program needs a"); }, 10s))
      << Dump(pane.Capture());
  ASSERT_TRUE(caller->Send("\x1B[B"));
  std::this_thread::sleep_for(200ms);
  ASSERT_TRUE(caller->Send("\r"));
  ASSERT_TRUE(caller->Hear("MEMBERS.ANS", 10s)) << caller->Heard();

  const auto hung_up = std::chrono::steady_clock::now();
  caller->Hangup();
  ASSERT_TRUE(proof::WaitUntil([&] { return !test_files::ReadWhole(exit_file).empty(); }, 10s));
  EXPECT_LT(std::chrono::steady_clock::now() - hung_up, 1s);
  EXPECT_EQ(test_files::ReadWhole(exit_file), "1\n");
}

// A hang-up while the extractor runs ends the extractor, its child and then
// the door (exit code 1) at once; a SIGTERM to the door does the same. An
// extractor that ignores SIGTERM is killed after a short grace.
TEST_F(DoorFieldTest, AHangUpOrASignalDuringExtractionLeavesNoExtractorBehind) {
  struct Case {
    bool hang_up;
    bool stubborn;
  };
  const fs::path doors[] = {SlowExtractorDoor(false), SlowExtractorDoor(true)};
  for (const Case c : {Case{true, false}, Case{false, false}, Case{true, true}}) {
    const bool hang_up = c.hang_up;
    SCOPED_TRACE(std::string(hang_up ? "hang-up" : "SIGTERM") + (c.stubborn ? ", extractor ignores SIGTERM" : ""));
    const fs::path& door_dir = doors[c.stubborn ? 1 : 0];
    fs::remove(scratch_.Path() / "pkunzip.pid");
    fs::remove(scratch_.Path() / "unzip.pid");
    HeadlessDoor door(door_dir, temp_, listener_.Port());
    auto caller = Answer();
    ASSERT_TRUE(caller->Open());
    ASSERT_TRUE(caller->Hear("a big pack", 10s)) << caller->Heard();
    ASSERT_TRUE(caller->Send("\r"));
    ASSERT_TRUE(caller->Hear("HOLD ON - UNZIPPING ANSI PACK", 10s)) << caller->Heard();
    const auto [pkunzip, unzip] = ExtractorRunning();
    ASSERT_TRUE(Alive(pkunzip) && Alive(unzip));

    const auto start = std::chrono::steady_clock::now();
    if (hang_up) {
      caller->Hangup();
    } else {
      door.Signal(SIGTERM);
    }
    const int status = door.WaitFor(10s);
    EXPECT_LT(std::chrono::steady_clock::now() - start, c.stubborn ? 5s : 1s);
    if (hang_up) {
      EXPECT_EQ(platform::ExitCodeOf(status), 1) << status;
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    }
    EXPECT_TRUE(proof::WaitUntil([pkunzip = pkunzip, unzip = unzip] { return !Alive(pkunzip) && !Alive(unzip); }, 2s))
        << "the extractor or its child was left running";
  }
}

// The sysop watches a remote session: at every pause of a file longer than
// a screen the sysop's screen shows what the caller's does. The caller's
// screen is a second tmux pane fed the caller's stream as a UTF-8 terminal
// of the time would show it (code page 437 glyphs, the cursor homed on a
// clear of the screen).
TEST_F(DoorFieldTest, TheSysopSeesTheCallersScreenAtEveryPause) {
  if (!terminal_testing::TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  const fs::path fifo = scratch_.Path() / "caller-screen";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  TmuxPane caller_screen(80, 25, "stty raw -echo; exec cat " + fifo.string());
  TmuxPane sysop_screen(80, 25, "cd " + kDemoDoor.string() + " && FOSSIL_COM1=tcp:127.0.0.1:" +
                                    std::to_string(listener_.Port()) + " ./pakshow 1 38400 " + temp_.string() +
                                    "; sleep 600");
  auto caller = Answer();
  ASSERT_TRUE(caller->Open());
  const int screen = ::open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(screen, 0);
  // Everything the caller hears goes on to its screen as it comes.
  std::atomic<bool> stop{false};
  std::mutex heard_lock;
  std::string heard;
  std::thread relay([&] {
    fossil::Utf8Codec codec;
    std::size_t shown = 0;
    while (!stop) {
      caller->Drain();
      std::string utf8;
      for (; shown < caller->Heard().size(); ++shown) {
        std::uint8_t out[fossil::Utf8Codec::kMaxEncoded];
        const std::size_t n = codec.Encode(static_cast<std::uint8_t>(caller->Heard()[shown]), out);
        utf8.append(reinterpret_cast<const char*>(out), n);
      }
      if (!utf8.empty()) [[maybe_unused]] ssize_t written = ::write(screen, utf8.data(), utf8.size());
      {
        const std::lock_guard<std::mutex> hold(heard_lock);
        heard = caller->Heard();
      }
      std::this_thread::sleep_for(5ms);
    }
  });
  auto heard_now = [&] {
    const std::lock_guard<std::mutex> hold(heard_lock);
    return heard;
  };
  auto both_show = [&](const std::string& text) {
    return terminal_testing::WaitUntil(
        [&] { return Shows(caller_screen.Capture(), text) && Shows(sysop_screen.Capture(), text); }, 10s);
  };
  auto same = [&] { return terminal_testing::WaitUntil([&] { return sysop_screen.Capture() == caller_screen.Capture(); }, 5s); };

  EXPECT_TRUE(both_show("qUORBEX pack #2")) << Dump(caller_screen.Capture()) << Dump(sysop_screen.Capture());
  caller->Send("\x1B[B");
  std::this_thread::sleep_for(200ms);
  caller->Send("\r");
  EXPECT_TRUE(both_show("MEMBERS.ANS")) << Dump(caller_screen.Capture()) << Dump(sysop_screen.Capture());
  caller->Send("\r");
  int pauses = 0;
  for (std::size_t from = 0; pauses < 10; ++pauses) {
    ASSERT_TRUE(proof::WaitUntil([&] {
      const std::string now = heard_now();
      return now.find("-/-Pause-/-", from) != std::string::npos || now.find("press a key", from) != std::string::npos;
    }, 10s)) << heard_now().substr(from);
    EXPECT_TRUE(same()) << "at pause " << pauses << ": the caller's screen" << Dump(caller_screen.Capture())
                        << "the sysop's screen" << Dump(sysop_screen.Capture());
    const std::size_t pause = heard_now().find("-/-Pause-/-", from);
    if (pause == std::string::npos) break;
    from = pause + 1;
    caller->Send(" ");
  }
  EXPECT_GE(pauses, 2) << "the member roster is longer than a screen";
  stop = true;
  relay.join();
  ::close(screen);
}

}  // namespace
