// Nothing a door starts outlives it: whether the door ends by itself, its
// caller hangs up or doorhost stops, doorhost ends the door's whole session,
// children in process groups of their own and children that ignore SIGTERM
// included. With a small door script that leaves such a child, and with the
// real door waiting for a slow extractor.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "door_session.h"
#include "doorhost_fixture.h"
#include "link_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using doorhost_testing::Doorhost;
using fossil::testing::ConnectLoopback;

bool WaitUntil(const std::function<bool()>& ready, std::chrono::seconds limit = 20s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

bool Alive(pid_t pid) { return kill(pid, 0) == 0; }

void WriteExecutable(const fs::path& path, const std::string& text) {
  std::ofstream(path) << text;
  fs::permissions(path, fs::perms::owner_all);
}

pid_t ReadPid(const fs::path& path) {
  pid_t pid = -1;
  std::ifstream(path) >> pid;
  return pid;
}

// "... connected: door pid <pid> in ..." -> pid
pid_t DoorPid(const std::string& connected_line) {
  const std::string marker = "door pid ";
  const auto at = connected_line.find(marker);
  return at == std::string::npos ? -1 : std::atoi(connected_line.c_str() + at + marker.size());
}

// The door script and what it leaves are in the door directory.
class DoorSessionEndTest : public doorhost_testing::DoorDirectoryTest {
 protected:
  void SetUp() override {
    DoorDirectoryTest::SetUp();
    door_directory = door_directory_;
  }
  fs::path door_directory;
};

enum class DoorEnd { kDoorExits, kCallerHangsUp, kDoorhostStops };

TEST_F(DoorSessionEndTest, AChildInAGroupOfItsOwnThatIgnoresSigtermIsEndedWithTheDoor) {
  // The child ignores SIGTERM, so only the SIGKILL after the grace ends it.
  // It tells its pid once it is set up; the door goes on only then.
  const std::string child =
      "perl -e '$SIG{TERM} = \"IGNORE\"; setpgrp(0, 0); open(my $f, \">\", \"child.tmp\"); print $f $$;"
      " close($f); rename(\"child.tmp\", \"child.pid\"); sleep 600' &\n"
      "while [ ! -e child.pid ]; do sleep 0.05; done\n";
  const struct {
    DoorEnd end;
    const char* door_rest;  // after the child is started
    const char* log_part;
  } cases[] = {
      {DoorEnd::kDoorExits, "exit 0\n", "left: door ended with exit code 0"},
      // The door does not read, so it never notices the hang-up itself.
      {DoorEnd::kCallerHangsUp, "exec sleep 600\n", "left: door ended with killed by signal 15"},
      {DoorEnd::kDoorhostStops, "exec sleep 600\n", "stopped"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.log_part);
    fs::remove(door_directory / "child.pid");
    const fs::path door = door_directory / "door.sh";
    WriteExecutable(door, "#!/bin/sh\n" + child + c.door_rest);
    Doorhost host(door_directory.string(), {}, door.string());
    const int caller = ConnectLoopback(host.port());
    ASSERT_GE(caller, 0);
    const pid_t door_pid = DoorPid(host.LogLineWith("connected"));
    ASSERT_GT(door_pid, 0);
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(door_directory / "child.pid"); }));
    const pid_t child_pid = ReadPid(door_directory / "child.pid");
    ASSERT_GT(child_pid, 0);
    EXPECT_EQ(getsid(child_pid), door_pid) << "the door leads a session of its own";
    EXPECT_EQ(getpgid(child_pid), child_pid);
    if (c.end == DoorEnd::kCallerHangsUp) {
      close(caller);
      EXPECT_NE(host.LogLineWith("is gone, the door did not end: ending it", 20), "");
    }
    if (c.end == DoorEnd::kDoorhostStops) {
      EXPECT_EQ(host.Stop(), 0);
    } else {
      EXPECT_NE(host.LogLineWith(c.log_part, 20), "");
    }
    EXPECT_TRUE(WaitUntil([&] { return !Alive(child_pid); })) << "the door's child " << child_pid << " lives on";
    if (c.end != DoorEnd::kCallerHangsUp) close(caller);
  }
}

// A second ending signal while the doors are being ended changes nothing:
// the door that ignores SIGTERM still gets its SIGKILL after the grace, and
// doorhost still ends in order.
TEST_F(DoorSessionEndTest, ASecondSignalWhileTheDoorsEndStillEndsThemInOrder) {
  const fs::path door = door_directory / "door.sh";
  const fs::path trapped = door_directory / "trapped";
  WriteExecutable(door, "#!/bin/sh\ntrap '' TERM\n: > '" + trapped.string() + "'\nsleep 600\n");
  Doorhost host(door_directory.string(), {}, door.string());
  const int caller = ConnectLoopback(host.port());
  ASSERT_GE(caller, 0);
  const pid_t door_pid = DoorPid(host.LogLineWith("connected"));
  ASSERT_GT(door_pid, 0);
  // Only once the door ignores SIGTERM: before, the first signal would end it.
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(trapped); }));
  kill(host.pid(), SIGINT);
  EXPECT_NE(host.LogLineWith("ending 1 doors"), "");
  EXPECT_EQ(host.Stop(SIGTERM), 0);
  EXPECT_NE(host.LogLineWith("left: door ended with killed by signal 9"), "");
  EXPECT_NE(host.LogLineWith("stopped"), "");
  EXPECT_FALSE(Alive(door_pid));
  close(caller);
}

// The children of doorhost (the doors and what they left) that have ended
// and are not yet reaped.
int ZombieChildren(pid_t parent) {
  int zombies = 0;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream file(entry.path() / "stat");
    std::string line;
    if (!std::getline(file, line)) continue;
    const auto close = line.rfind(')');
    char state = '?';
    int ppid = 0;
    if (close != std::string::npos && std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 &&
        ppid == parent && state == 'Z') {
      ++zombies;
    }
  }
  return zombies;
}

// Doors that end while what they left ends around them: doorhost reaps the
// leftovers it inherits, yet every door's own status reaches the log.
TEST_F(DoorSessionEndTest, LeftoversEndingWithTheirDoorsAreReapedAndEachDoorKeepsItsExitCode) {
  constexpr int kCallers = 8;
  const fs::path door = door_directory / "door.sh";
  const std::string leftover = "perl -e 'setpgrp(0, 0); select(undef, undef, undef, rand(0.05)); exit 3' &\n";
  WriteExecutable(door, "#!/bin/sh\n" + leftover + leftover + leftover + "exit 7\n");
  Doorhost host(door_directory.string(), {}, door.string());
  int callers[kCallers];
  for (int& caller : callers) {
    caller = ConnectLoopback(host.port());
    ASSERT_GE(caller, 0);
  }
  int left = 0;
  while (left < kCallers) {
    const std::string line = host.NextLogLine(20);
    if (line.empty()) break;
    if (line.find(" left: ") == std::string::npos) continue;
    ++left;
    EXPECT_NE(line.find("left: door ended with exit code 7"), std::string::npos) << line;
  }
  EXPECT_EQ(left, kCallers);
  EXPECT_TRUE(WaitUntil([&] { return ZombieChildren(host.pid()) == 0; }))
      << ZombieChildren(host.pid()) << " children of doorhost left unreaped";
  for (const int caller : callers) close(caller);
  EXPECT_EQ(host.Stop(), 0);
}

// The real door opens a pack and waits for an extractor that takes long (as
// on a large pack): the door, the extractor and its child all end when the
// caller hangs up, and when doorhost stops.
TEST_F(DoorSessionEndTest, TheRealDoorAndItsExtractorEndWhenTheCallerHangsUpOrDoorhostStops) {
  const fs::path demo = fs::path(QBX_BIN_DIR).parent_path() / "demo-door";
  if (!fs::exists(demo / "packs.dat")) GTEST_SKIP() << "the demo door is not built at " << demo;
  for (const auto& entry : fs::directory_iterator(demo)) {
    fs::copy(fs::canonical(entry.path()), door_directory / entry.path().filename(), fs::copy_options::recursive);
  }
  fs::remove(door_directory / "pkunzip.exe");
  WriteExecutable(door_directory / "pkunzip.exe",
                  "#!/bin/sh\nsleep 600\nexec " + (fs::path(QBX_BIN_DIR) / "pkunzip.exe").string() + " \"$@\"\n");

  for (const bool doorhost_stops : {false, true}) {
    SCOPED_TRACE(doorhost_stops ? "doorhost stops" : "the caller hangs up");
    Doorhost host(door_directory.string(), {}, (fs::path(QBX_BIN_DIR) / "pakshow").string());
    int caller = ConnectLoopback(host.port());
    ASSERT_GE(caller, 0);
    const pid_t door_pid = DoorPid(host.LogLineWith("connected"));
    ASSERT_GT(door_pid, 0);
    std::string heard;
    ASSERT_TRUE(WaitUntil([&] {
      heard += fossil::testing::ReadUntilQuiet(caller, 50);
      return heard.find("qUORBEX pack #3") != std::string::npos;
    })) << heard;
    fossil::testing::WriteAll(caller, "\r");
    // The door, the extractor script and its sleep.
    ASSERT_TRUE(WaitUntil([&] { return doorhost::SessionMembers(door_pid).size() >= 3; }));
    if (doorhost_stops) {
      EXPECT_EQ(host.Stop(), 0);
    } else {
      close(caller);
      caller = -1;
      EXPECT_NE(host.LogLineWith("left: door ended with", 20), "");
    }
    EXPECT_TRUE(WaitUntil([&] { return doorhost::SessionMembers(door_pid).empty(); }))
        << doorhost::SessionMembers(door_pid).size() << " processes of the door's session live on";
    if (caller >= 0) close(caller);
  }
}

}  // namespace
