// Output nobody takes. A caller who stops reading while the door shows a
// large file, on a pty left only a little room and on a socket: SIGTERM and
// a hang-up each end the door within a second. The sysop's terminal, a pty
// nobody reads, stalled the same way: the caller's whole session goes through.
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "demo_door_session.h"
#include "door_records.h"
#include "proof_support.h"
#include "spawn_process.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kBinDir = QBX_BIN_DIR;
const fs::path kDemoDoor = proof::DemoDoorDirectory();
constexpr std::size_t kPackRecordSize = 317;
const std::string kLastMenuRow = "qUORBEX pack #3";
const std::string kPagedFile = "A-PAGES.ANS";  // first in the list
const std::string kBigFile = "BIG.ANS";
const std::string kArtText = "nobody reads this";

// The demo door with its first pack replaced by two large files: 4000
// coloured lines (a pause every screenful), and a mebibyte of coloured text
// without a line feed, which the door sends without a pause.
class LargeFileDoor {
 public:
  LargeFileDoor() {
    fs::create_directories(Door());
    fs::create_directories(Temp());
    std::string art;
    for (int i = 0; art.size() < (1u << 20); ++i) art += "\x1B[3" + std::to_string(1 + i % 7) + "m" + kArtText + " ";
    proof::WriteWhole(dir_.Path() / kBigFile, art);
    std::string pages;
    for (int line = 0; line < 160 * 25; ++line) {
      pages += "\x1B[3" + std::to_string(1 + line % 7) + "mline " + std::to_string(line) + " " +
               std::string(60, static_cast<char>('a' + line % 26)) + "\r\n";
    }
    proof::WriteWhole(dir_.Path() / kPagedFile, pages);
    const fs::path pack = Door() / "BIG.ZIP";
    status_ = proof::RunCommand({"zip", "-q", "-j", pack.string(), (dir_.Path() / kBigFile).string(),
                                 (dir_.Path() / kPagedFile).string()});
    std::string records = test_files::ReadWhole(kDemoDoor / "packs.dat");
    if (records.size() < kPackRecordSize) {
      status_ = -1;
      return;
    }
    const std::string description = records.substr(1, static_cast<unsigned char>(records[0]));
    records.replace(0, kPackRecordSize, door_testing::PackRecord(description, pack.string()));
    proof::WriteWhole(Door() / "packs.dat", records);
    fs::copy_file(kDemoDoor / "pakshow.ans", Door() / "pakshow.ans");
    fs::create_symlink(kBinDir / "pkunzip.exe", Door() / "pkunzip.exe");
  }
  bool Made() const { return status_ == 0; }
  fs::path Door() const { return dir_.Path() / "door"; }
  fs::path Temp() const { return dir_.Path() / "temp"; }

  pid_t Start(const std::string& setting, int input, int output, int pass = -1) const {
    return proof::StartDoorAsBbs(kBinDir, Door(), setting, input, output, Temp(), pass);
  }

 private:
  test_files::ScratchDirectory dir_{"qbx-stall-"};
  int status_ = -1;
};

// What the process has written so far, by /proc/<pid>/io; -1 when it is gone.
long long BytesWritten(pid_t pid) {
  const std::string io = test_files::ReadWhole("/proc/" + std::to_string(pid) + "/io");
  const auto at = io.find("wchar:");
  return at == std::string::npos ? -1 : std::atoll(io.c_str() + at + 6);
}

// The door writes nothing more for a while: it waits for room.
bool WaitUntilStalled(pid_t pid) {
  long long last = -2;
  int quiet_looks = 0;
  return proof::WaitUntil(
      [&] {
        const long long now = BytesWritten(pid);
        quiet_looks = now == last ? quiet_looks + 1 : 0;
        last = now;
        return now >= 0 && quiet_looks >= 30;  // 300 ms or so
      },
      20s);
}

// Waits for the door's end; its wait status, or -1 when it did not end within `limit`.
int WaitForEnd(pid_t pid, std::chrono::milliseconds limit) {
  int status = 0;
  if (!proof::WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, limit)) return -1;
  return status;
}

class StalledOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kBinDir / "pakshow")) GTEST_SKIP() << "the door is not built at " << kBinDir / "pakshow";
    if (!fs::exists(kDemoDoor / "packs.dat")) GTEST_SKIP() << "the demo door is not built at " << kDemoDoor;
    ASSERT_TRUE(door_.Made()) << "could not make the large pack (zip)";
  }
  LargeFileDoor door_;
};

enum class Link { kPty, kSocket };
enum class Ending { kSigterm, kHangUp };

class CallerWhoStopsReading : public StalledOutputTest,
                              public ::testing::WithParamInterface<std::tuple<Link, Ending>> {};

TEST_P(CallerWhoStopsReading, EndsTheDoorWithinASecond) {
  const auto [link, ending] = GetParam();
  int caller_end = -1;
  pid_t door = -1;
  if (link == Link::kPty) {
    int slave = -1;
    ASSERT_TRUE(proof::OpenRawPty(caller_end, slave));
    door = door_.Start("stdio", slave, slave);
    close(slave);
  } else {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    const int small = 16 * 1024;
    setsockopt(pair[1], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    caller_end = pair[0];
    door = door_.Start("fd:3", platform::kNullDevice, platform::kNullDevice, pair[1]);
    close(pair[1]);
  }
  ASSERT_GT(door, 0);
  proof::Connection caller(dup(caller_end));
  ASSERT_TRUE(caller.Hear(kLastMenuRow, 10s)) << caller.Heard();
  caller.Send("\r");
  ASSERT_TRUE(caller.Hear(kBigFile, 20s)) << caller.Heard();
  const std::size_t list = caller.Heard().size();
  caller.Send("\x1B[B\r");
  ASSERT_TRUE(caller.Hear(kArtText, 10s, list)) << "the file is not shown";

  // From here the caller reads nothing but, once the door waits, a trickle
  // that leaves its output a little room: less than the door has to send.
  ASSERT_TRUE(WaitUntilStalled(door)) << "the door never waited for the caller";
  fcntl(caller_end, F_SETFL, fcntl(caller_end, F_GETFL) | O_NONBLOCK);
  char trickle[1000];
  ASSERT_GT(read(caller_end, trickle, sizeof trickle), 0);
  ASSERT_TRUE(WaitUntilStalled(door)) << "the door never waited for the caller again";

  const auto started = std::chrono::steady_clock::now();
  if (ending == Ending::kSigterm) {
    kill(door, SIGTERM);
  } else {
    caller.Hangup();
    close(caller_end);
    caller_end = -1;
  }
  const int status = WaitForEnd(door, 5s);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  if (status == -1) {
    kill(door, SIGKILL);
    waitpid(door, nullptr, 0);
  }
  if (caller_end >= 0) close(caller_end);
  ASSERT_NE(status, -1) << "the door did not end within 5 s";
  std::printf("the door ended %lld ms after the %s\n", static_cast<long long>(took.count()),
              ending == Ending::kSigterm ? "SIGTERM" : "hang-up");
  EXPECT_LT(took, 1s);
  EXPECT_EQ(platform::ExitCodeOf(status), ending == Ending::kSigterm ? 128 + SIGTERM : 1);
}

INSTANTIATE_TEST_SUITE_P(EveryLink, CallerWhoStopsReading,
                         ::testing::Combine(::testing::Values(Link::kPty, Link::kSocket),
                                            ::testing::Values(Ending::kSigterm, Ending::kHangUp)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) == Link::kPty ? "Pty" : "Socket") +
                                  (std::get<1>(info.param) == Ending::kSigterm ? "Sigterm" : "HangUp");
                         });

// The door's standard input and output are the sysop's terminal, a pty whose
// reader never reads; the caller on a socket plays a whole session through
// it, paging through the first file, whose every page is a new sysop's screen.
TEST_F(StalledOutputTest, ASysopTerminalThatReadsNothingDoesNotStopTheCallersSession) {
  int sysop = -1;
  int sysop_slave = -1;
  ASSERT_TRUE(proof::OpenRawPty(sysop, sysop_slave));
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  const pid_t door = door_.Start("fd:3", sysop_slave, sysop_slave, pair[1]);
  close(sysop_slave);
  close(pair[1]);
  ASSERT_GT(door, 0);

  proof::DemoSession session;
  session.directory = door_.Temp();
  {
    proof::Connection caller(pair[0]);
    proof::PlayDemoSession(caller, 0, session);
  }
  const int status = WaitForEnd(door, 10s);
  if (status == -1) {
    kill(door, SIGKILL);
    waitpid(door, nullptr, 0);
  }
  int waiting = 0;
  ioctl(sysop, FIONREAD, &waiting);
  close(sysop);
  EXPECT_EQ(session.failure, "") << "after " << session.stream.size() << " bytes";
  EXPECT_GT(session.pauses, 150) << "the caller paged through the whole file";
  EXPECT_GT(waiting, 0) << "the sysop's screen was drawn and never read";
  ASSERT_NE(status, -1) << "the door did not end";
  EXPECT_EQ(platform::ExitCodeOf(status), 0);
}

}  // namespace
