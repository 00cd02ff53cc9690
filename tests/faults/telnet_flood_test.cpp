// A hostile telnet caller: one who sends nothing but option requests, as fast
// as the connection takes them, and reads nothing. The replies the door owes
// such a caller are bounded, so the door stops reading instead of queueing a
// refusal for every request: its memory stays flat, and it still ends as soon
// as the caller hangs up. The real door over every kind of link with
// `,telnet`, and through doorhost, all at once.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "demo_door_session.h"
#include "proof_support.h"
#include "spawn_process.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kBinDir = QBX_BIN_DIR;
const fs::path kDemoDoor = proof::DemoDoorDirectory();
constexpr long kMostResidentKiB = 32 * 1024;

// DO and WILL for every option: refused ones, and ones already agreed.
std::string Requests() {
  std::string bytes;
  for (int option = 0; option < 256; ++option) {
    bytes += {'\xff', '\xfd', static_cast<char>(option), '\xff', '\xfb', static_cast<char>(option)};
  }
  return bytes;
}

// The peak resident size of a process in KiB (VmHWM), or -1.
long PeakResidentKiB(pid_t pid) {
  const std::string status = test_files::ReadWhole("/proc/" + std::to_string(pid) + "/status");
  const auto at = status.find("VmHWM:");
  return at == std::string::npos ? -1 : std::atol(status.c_str() + at + 6);
}

// One door with its flooding caller. `door` is the door's pid; `child` is
// true when the test started it (and waits for it).
struct FloodedDoor {
  std::string name;
  int caller = -1;  // the caller's end: written to
  int extra = -1;   // the door's output pipe, never read
  pid_t door = -1;
  bool child = true;
  std::uint64_t sent = 0;
  std::unique_ptr<test_files::ScratchDirectory> temp = std::make_unique<test_files::ScratchDirectory>("qbx-flood-");

  void HangUp() {
    if (caller >= 0) close(caller);
    if (extra >= 0) close(extra);
    caller = extra = -1;
  }
  ~FloodedDoor() {
    HangUp();
    if (child && door > 0) {
      kill(door, SIGKILL);
      waitpid(door, nullptr, 0);
    }
  }
};

pid_t StartDoor(const std::string& setting, int input, int output, const fs::path& temp, int pass = -1) {
  return proof::StartDoorAsBbs(kBinDir, kDemoDoor, setting, input, output, temp, pass);
}

void NonBlocking(int descriptor) { fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) | O_NONBLOCK); }

// Writes the requests to every caller for `duration`, as fast as each takes
// them. A door past the limit is flooded no more: the test has failed, and
// the machine's memory is spared.
void Flood(const std::vector<FloodedDoor*>& doors, std::chrono::milliseconds duration) {
  const std::string requests = Requests();
  std::vector<std::size_t> offsets(doors.size(), 0);
  std::vector<bool> flooding(doors.size(), true);
  for (FloodedDoor* door : doors) NonBlocking(door->caller);
  // A door that died shows as a failure below, not as this test's SIGPIPE.
  const auto previous_pipe_action = signal(SIGPIPE, SIG_IGN);
  const auto end = std::chrono::steady_clock::now() + duration;
  auto next_look = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() < end) {
    if (std::chrono::steady_clock::now() >= next_look) {
      next_look += 100ms;
      for (std::size_t i = 0; i < doors.size(); ++i) {
        if (PeakResidentKiB(doors[i]->door) >= kMostResidentKiB) flooding[i] = false;
      }
    }
    std::vector<pollfd> entries;
    for (std::size_t i = 0; i < doors.size(); ++i) {
      entries.push_back({flooding[i] ? doors[i]->caller : -1, POLLOUT, 0});
    }
    if (poll(entries.data(), entries.size(), 20) <= 0) continue;
    for (std::size_t i = 0; i < doors.size(); ++i) {
      if (!(entries[i].revents & POLLOUT)) continue;
      const ssize_t written = write(doors[i]->caller, requests.data() + offsets[i], requests.size() - offsets[i]);
      if (written <= 0) continue;
      doors[i]->sent += static_cast<std::uint64_t>(written);
      offsets[i] = (offsets[i] + static_cast<std::size_t>(written)) % requests.size();
    }
  }
  signal(SIGPIPE, previous_pipe_action);
}

class TelnetFloodTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kBinDir / "pakshow")) GTEST_SKIP() << "the door is not built at " << kBinDir / "pakshow";
    if (!fs::exists(kDemoDoor / "packs.dat")) GTEST_SKIP() << "the demo door is not built at " << kDemoDoor;
  }
};

TEST_F(TelnetFloodTest, ACallerWhoOnlyNegotiatesAndNeverReadsCannotGrowTheDoor) {
  std::vector<std::unique_ptr<FloodedDoor>> doors;
  auto add = [&](const std::string& name) {
    doors.push_back(std::make_unique<FloodedDoor>());
    doors.back()->name = name;
    return doors.back().get();
  };

  // A TCP connection the BBS hands over as a descriptor.
  proof::LoopbackListener handed_listener;
  {
    FloodedDoor* door = add("fd:3,telnet (TCP)");
    door->caller = proof::ConnectLoopback(handed_listener.Port());
    const int accepted = handed_listener.Accept(5s);
    ASSERT_GE(accepted, 0);
    door->door = StartDoor("fd:3,telnet", platform::kNullDevice, platform::kNullDevice, door->temp->Path(), accepted);
    close(accepted);
  }
  // The caller's own telnet socket, named in DOOR32.SYS.
  {
    FloodedDoor* door = add("door32:,telnet (TCP)");
    door->caller = proof::ConnectLoopback(handed_listener.Port());
    const int accepted = handed_listener.Accept(5s);
    ASSERT_GE(accepted, 0);
    const fs::path drop_file = door->temp->Path() / "DOOR32.SYS";
    proof::WriteWhole(drop_file, "2\r\n3\r\n");
    door->door = StartDoor("door32:" + drop_file.string() + ",telnet", platform::kNullDevice, platform::kNullDevice,
                           door->temp->Path(), accepted);
    close(accepted);
  }
  // A BBS listening for the door to connect.
  proof::LoopbackListener bbs;
  {
    FloodedDoor* door = add("tcp:,telnet");
    door->door = StartDoor("tcp:127.0.0.1:" + std::to_string(bbs.Port()) + ",telnet", platform::kNullDevice,
                           platform::kNullDevice, door->temp->Path());
    door->caller = bbs.Accept(10s);
  }
  // A pty on standard I/O, and a pty named as a serial device.
  for (const bool as_device : {false, true}) {
    FloodedDoor* door = add(as_device ? "/dev/pts/N,telnet" : "stdio,telnet (pty)");
    int master = -1;
    int slave = -1;
    std::string name;
    ASSERT_TRUE(proof::OpenRawPty(master, slave, &name));
    door->caller = master;
    door->door = as_device ? StartDoor(name + ",telnet", platform::kNullDevice, platform::kNullDevice,
                                       door->temp->Path())
                           : StartDoor("stdio,telnet", slave, slave, door->temp->Path());
    close(slave);
  }
  // Pipes on standard I/O: the caller writes one and never reads the other.
  {
    FloodedDoor* door = add("stdio,telnet (pipes)");
    int in[2];
    int out[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    door->door = StartDoor("stdio,telnet", in[0], out[1], door->temp->Path());
    close(in[0]);
    close(out[1]);
    door->caller = in[1];
    door->extra = out[0];
  }
  // doorhost, which hands the door its caller as fd:<N>,telnet.
  test_files::ScratchDirectory log_dir("qbx-flood-log-");
  proof::Doorhost host(kBinDir, kDemoDoor, log_dir.Path() / "doorhost.log");
  ASSERT_GT(host.Port(), 0) << host.Log();
  {
    FloodedDoor* door = add("doorhost");
    door->caller = proof::ConnectLoopback(host.Port());
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    getsockname(door->caller, reinterpret_cast<sockaddr*>(&local), &length);
    const std::string pid = host.After(
        "from 127.0.0.1:" + std::to_string(ntohs(reinterpret_cast<sockaddr_in&>(local).sin_port)) +
        " connected: door pid ");
    ASSERT_FALSE(pid.empty()) << host.Log();
    door->door = std::stoi(pid);
    door->child = false;
  }

  std::vector<FloodedDoor*> flooded;
  for (const auto& door : doors) {
    ASSERT_GT(door->door, 0) << door->name;
    ASSERT_GE(door->caller, 0) << door->name;
    flooded.push_back(door.get());
  }
  Flood(flooded, 4s);

  for (const auto& door : doors) {
    const long peak = PeakResidentKiB(door->door);
    std::printf("%-22s %8.0f KiB of requests sent; the door's peak resident size %.1f MiB\n", door->name.c_str(),
                static_cast<double>(door->sent) / 1024.0, static_cast<double>(peak) / 1024.0);
    EXPECT_GT(peak, 0) << door->name << ": the door is gone";
    EXPECT_LT(peak, kMostResidentKiB) << door->name;
  }
  const long doorhost_peak = PeakResidentKiB(host.Pid());
  std::printf("doorhost's peak resident size %.1f MiB\n", static_cast<double>(doorhost_peak) / 1024.0);
  EXPECT_GT(doorhost_peak, 0);
  EXPECT_LT(doorhost_peak, kMostResidentKiB);

  // Held back, not stuck: each door ends as soon as its caller hangs up.
  for (const auto& door : doors) door->HangUp();
  for (const auto& door : doors) {
    if (!door->child) {
      EXPECT_EQ(host.After("left: door ended with "), "exit code 1") << host.Log();
      continue;
    }
    int status = 0;
    const bool ended = proof::WaitUntil([&] { return waitpid(door->door, &status, WNOHANG) == door->door; }, 10s);
    ASSERT_TRUE(ended) << door->name << ": the door did not end after its caller hung up";
    door->door = -1;
    EXPECT_EQ(platform::ExitCodeOf(status), 1) << door->name;
  }
}

}  // namespace
