// The built door as a BBS runs it: its own process in a door directory, the
// caller on a real socket (the door connects back, FOSSIL_COM1=tcp:...), the
// real pkunzip.exe, and the sysop log in a file or on standard error.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "door_records.h"
#include "proof_support.h"
#include "spawn_process.h"
#include "test_child.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using proof::Listing;
using proof::WriteWhole;
using test_files::ReadWhole;

const fs::path kBinDir = QBX_BIN_DIR;
const fs::path kDemoDoor = proof::DemoDoorDirectory();
const std::string kDown = "\x1B[B";
const std::string kLastMenuRow = "qUORBEX pack #3";
const std::string kUnzipping = "HOLD ON - UNZIPPING ANSI PACK";
const std::string kClearing = "HOLD ON - CLEARING TEMP DIRECTORY";
const std::string kMenuDrawn = "\x1B[21;6H\x1B[K";  // the menu's last row erased before its rows are drawn

// The node a door without a drop file names in its log: its COM port.
int ParameterNode(const std::string& com) {
  try {
    const long value = std::stol(com);
    return value >= -32768 && value <= 32767 ? static_cast<int>(value) : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

std::map<std::string, std::string> Contents(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const std::string& name : Listing(dir)) files[name] = ReadWhole(dir / name);
  return files;
}

struct DoorRun {
  std::string stream;  // every byte the caller got
  int exit_code = -1;  // 128 + the signal when one ended it
  std::string failure;
  pid_t pid = -1;
  // The door's log line of `event`, after its time stamp: it names the node
  // (COM1's, without a drop file) and the door's process.
  std::string Logged(const std::string& event, int node = 1) const {
    return " pakshow node " + std::to_string(node) + " pid " + std::to_string(pid) + ": " + event;
  }
};

// How the door reaches its caller and where its standard error goes.
enum class Line { kConnectBack, kStandardIo, kNone };
struct DoorSetup {
  Line line = Line::kConnectBack;
  std::vector<std::string> environment;
  bool stderr_is_caller = false;  // kStandardIo: standard error is the caller's socket too
  std::vector<std::string> arguments = {};  // none: COM1, 38400 and the node's directory
};

class DoorProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kBinDir / "pakshow") || !fs::exists(kDemoDoor / "packs.dat")) {
      GTEST_SKIP() << "the door and its demo directory are not built at " << kDemoDoor;
    }
    door_ = scratch_.Path() / "door";
    temp_ = scratch_.Path() / "node1";
    fs::create_directory(door_);
    fs::create_directory(temp_);
    for (const char* name : {"pakshow.ans", "packs.dat"}) fs::copy_file(kDemoDoor / name, door_ / name);
    fs::create_symlink(kBinDir / "pkunzip.exe", door_ / "pkunzip.exe");
  }

  // Runs the door in its own session (no controlling terminal, so its local
  // screen is headless); `play` is the caller.
  DoorRun Run(const std::function<void(proof::Connection&, DoorRun&, pid_t)>& play, const DoorSetup& setup = {}) {
    DoorRun run;
    const proof::LoopbackListener listener;
    int pair[2] = {-1, -1};
    if (setup.line == Line::kStandardIo && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
      run.failure = "no socketpair";
      return run;
    }
    const std::string stderr_path = (scratch_.Path() / "stderr.txt").string();
    const int err_fd = ::open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    platform::SpawnRequest request;
    request.program = (kBinDir / "pakshow").string();
    request.argv = {"pakshow", "1", "38400", temp_.string()};
    if (!setup.arguments.empty()) request.argv = {"pakshow"};
    request.argv.insert(request.argv.end(), setup.arguments.begin(), setup.arguments.end());
    std::vector<std::string> environment = platform::EnvironmentWith(
        "FOSSIL_COM1",
        setup.line == Line::kStandardIo ? "stdio" : "tcp:127.0.0.1:" + std::to_string(listener.Port()));
    platform::UnsetVariable(environment, "PAKSHOW_LOG");
    for (const std::string& entry : setup.environment) {
      const std::size_t equals = entry.find('=');
      platform::SetVariable(environment, entry.substr(0, equals), entry.substr(equals + 1));
    }
    request.environment = std::move(environment);
    request.directory = door_.string();
    const int io_fd = setup.line == Line::kStandardIo ? pair[1] : platform::kNullDevice;
    request.input = io_fd;
    request.output = io_fd;
    request.error = setup.stderr_is_caller ? io_fd : err_fd;
    request.inherit_open_descriptors = true;
    request.group = platform::ChildGroup::kOwnSession;
    const pid_t pid = platform::Spawn(request);
    run.pid = pid;
    if (err_fd >= 0) ::close(err_fd);
    if (pair[1] >= 0) ::close(pair[1]);
    if (pid < 0) {
      if (pair[0] >= 0) ::close(pair[0]);
      run.failure = "the door could not be started";
      return run;
    }
    if (setup.line != Line::kNone) {
      proof::Connection caller(setup.line == Line::kStandardIo ? pair[0] : listener.Accept(30s));
      if (caller.Open()) {
        play(caller, run, pid);
        caller.HearEnd(30s);
        run.stream = caller.Heard();
      } else {
        run.failure = "the door never connected";
      }
    }
    const test_child::Ended ended = test_child::WaitOrKill(pid, 30s);
    if (!ended.in_time) run.failure += " the door did not end";
    run.exit_code = ended.ExitCode();
    return run;
  }

  // A fresh door directory and node directory for the next case of a table.
  void TearDownScratch() {
    for (const auto& entry : fs::recursive_directory_iterator(scratch_.Path())) {
      if (!entry.is_symlink()) ::chmod(entry.path().c_str(), 0755);
    }
    for (const auto& entry : fs::directory_iterator(scratch_.Path())) fs::remove_all(entry.path());
  }

  std::string LogPath() const { return (scratch_.Path() / "sysop.log").string(); }
  std::string LogSetting() const { return "PAKSHOW_LOG=" + LogPath(); }

  std::string StandardError() const { return ReadWhole(scratch_.Path() / "stderr.txt"); }

  // Hears `text` after byte `from`, or notes the failure.
  static bool Hear(proof::Connection& caller, DoorRun& run, const std::string& text, std::size_t from = 0) {
    if (caller.Hear(text, 30s, from)) return true;
    if (run.failure.empty()) run.failure = "never heard \"" + text + "\" after byte " + std::to_string(from);
    return false;
  }

  // Opens the pack `downs` rows below the highlight, waits for its list and
  // returns with the list shown; the door's extraction directory then holds it.
  bool OpenPack(proof::Connection& caller, DoorRun& run, int downs) {
    const std::size_t from = caller.Heard().size();
    std::string keys;
    for (int i = 0; i < downs; ++i) keys += kDown;
    caller.Send(keys + "\r");
    if (!Hear(caller, run, kUnzipping, from)) return false;
    const fs::path extraction = proof::DoorExtractionDirectory(temp_);
    if (!proof::WaitUntil([&] { return !Listing(extraction).empty(); }, 30s)) {
      run.failure = "nothing extracted into " + extraction.string();
      return false;
    }
    return Hear(caller, run, "\x1B[2J", from) && Hear(caller, run, Listing(extraction).back(), from);
  }

  // Views the highlighted file through its pauses, back to the list.
  bool ViewFile(proof::Connection& caller, DoorRun& run) {
    std::size_t from = caller.Heard().size();
    caller.Send("\r");
    for (;;) {
      if (!proof::WaitUntil(
              [&] {
                caller.Drain();
                return caller.Heard().find("-/-Pause-/-", from) != std::string::npos ||
                       caller.Heard().find("press a key", from) != std::string::npos || caller.Ended();
              },
              30s)) {
        run.failure = "the view stopped after byte " + std::to_string(from);
        return false;
      }
      const std::size_t end = caller.Heard().find("press a key", from);
      if (end != std::string::npos) {
        from = end;
        break;
      }
      from = caller.Heard().find("-/-Pause-/-", from) + 1;
      caller.Send(" ");
    }
    caller.Send(" ");
    return Hear(caller, run, Listing(proof::DoorExtractionDirectory(temp_)).back(), from);
  }

  static bool LeavePack(proof::Connection& caller, DoorRun& run) {
    const std::size_t from = caller.Heard().size();
    caller.Send("\x1B");
    return Hear(caller, run, kClearing, from) && Hear(caller, run, kLastMenuRow, from);
  }

  const test_files::ScratchDirectory scratch_{"door_process-"};
  fs::path door_, temp_;
};

TEST_F(DoorProcessTest, TheTemporaryDirectoryKeepsItsFilesThroughASessionWithTwoPacks) {
  auto two_packs = [&](proof::Connection& caller, DoorRun& run, pid_t) {
    if (!Hear(caller, run, kLastMenuRow) || !OpenPack(caller, run, 1)) return;
    if (Contents(proof::DoorExtractionDirectory(temp_)).count("MEMBERS.ANS") == 0) run.failure = "pack 2 not there";
    if (!LeavePack(caller, run) || !OpenPack(caller, run, 1) || !ViewFile(caller, run) || !LeavePack(caller, run)) {
      return;
    }
    caller.Send("\x1B");
  };
  const DoorRun alone = Run(two_packs);
  ASSERT_EQ(alone.failure, "");
  EXPECT_TRUE(Listing(temp_).empty()) << "the door's own directory is gone";

  // What a BBS keeps in a node directory, and a file named as a member is.
  const std::map<std::string, std::string> foreign = {
      {"DOOR32.SYS", "2\r\n5\r\n38400\r\nSome BBS\r\n1\r\nA Caller\r\n"},
      {"packs.dat", door_testing::PackRecord("the node's own list", "/srv/bbs/x.zip")},
      {"MEMBERS.ANS", "not the pack's"},
  };
  for (const auto& [name, bytes] : foreign) WriteWhole(temp_ / name, bytes);
  const DoorRun with_foreign_files = Run(two_packs, {.environment = {LogSetting()}});
  ASSERT_EQ(with_foreign_files.failure, "");
  EXPECT_EQ(with_foreign_files.exit_code, 0);
  EXPECT_EQ(Contents(temp_), foreign);
  EXPECT_EQ(with_foreign_files.stream, alone.stream) << "the caller gets the same bytes";

  const std::string log = ReadWhole(LogPath());
  const DoorRun& run = with_foreign_files;
  EXPECT_NE(log.find(run.Logged("start 1 38400 " + temp_.string() + "\n")), std::string::npos) << log;
  EXPECT_NE(log.find(run.Logged("pack opened: " + (kDemoDoor / "packs" / "QBX-9602.ZIP").string())), std::string::npos)
      << log;
  EXPECT_NE(log.find(run.Logged("file shown: ")), std::string::npos) << log;
  EXPECT_EQ(log.find("file shown: \n"), std::string::npos) << log;
  EXPECT_NE(log.find(run.Logged("end: exit code 0, normal end\n")), std::string::npos) << log;
  EXPECT_EQ(log.find("pkunzip.exe:"), std::string::npos) << "a pack that extracts well says nothing\n" << log;
}

TEST_F(DoorProcessTest, CarrierLossWithAPackOpenRemovesTheExtractionDirectory) {
  WriteWhole(temp_ / "DOOR32.SYS", "2\r\n5\r\n");
  const DoorRun run = Run(
      [&](proof::Connection& caller, DoorRun& r, pid_t) {
        if (!Hear(caller, r, kLastMenuRow) || !OpenPack(caller, r, 0)) return;
        // What a killed extractor leaves behind: its staging directory, locked.
        const fs::path staging = proof::DoorExtractionDirectory(temp_) / ".pkunzip-Ab12Cd";
        fs::create_directories(staging / "sub");
        WriteWhole(staging / "sub" / "HALF.ANS", "half");
        ::chmod((staging / "sub").c_str(), 0500);
        caller.Hangup();
      },
      {.environment = {LogSetting()}});
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(Listing(temp_), std::vector<std::string>{"DOOR32.SYS"});
  EXPECT_NE(ReadWhole(LogPath()).find(run.Logged("end: exit code 1, carrier lost\n")), std::string::npos);
}

// Terminating signals unwind the door as its other ways out do.
TEST_F(DoorProcessTest, SigtermWithAPackOpenRemovesTheExtractionDirectory) {
  WriteWhole(temp_ / "DOOR32.SYS", "2\r\n5\r\n");
  const DoorRun run = Run([&](proof::Connection& caller, DoorRun& r, pid_t door) {
    if (Hear(caller, r, kLastMenuRow) && OpenPack(caller, r, 0)) ::kill(door, SIGTERM);
  });
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(Listing(temp_), std::vector<std::string>{"DOOR32.SYS"});
}

// The door's extraction directories in `temp`, sorted.
std::vector<std::string> ExtractionDirectories(const fs::path& temp) {
  std::vector<std::string> names = Listing(temp);
  std::erase_if(names, [](const std::string& name) { return !name.starts_with(".pakshow-"); });
  return names;
}

// The files below `dir` and their bytes, however deep.
std::pair<std::size_t, std::uintmax_t> FilesBelow(const fs::path& dir) {
  std::pair<std::size_t, std::uintmax_t> count{0, 0};
  std::error_code error;
  for (fs::recursive_directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    std::error_code size_error;
    if (!it->is_regular_file(size_error)) continue;
    const std::uintmax_t size = it->file_size(size_error);
    if (size_error) continue;  // removed meanwhile
    ++count.first;
    count.second += size;
  }
  return count;
}

// What a BBS does to a door past its grace: SIGKILL, in the middle of a big
// pack. Its extractor dies with it; the next session in the same node
// directory removes what it left, while the directory of a session that still
// runs there stays.
TEST_F(DoorProcessTest, ADoorKilledMidExtractionStopsWritingAndTheNextSessionRemovesWhatItLeft) {
  constexpr std::size_t kMembers = 5000;  // 33 KB each
  const fs::path big = scratch_.Path() / "BIG.ZIP";
  const std::string script = "import zipfile\nwith zipfile.ZipFile('" + big.string() +
                             "', 'w', zipfile.ZIP_DEFLATED, compresslevel=1) as z:\n"
                             "    for i in range(" + std::to_string(kMembers) + "):\n"
                             "        z.writestr('A%04d.ANS' % i, (b'%05d art ' % i) * 3000)\n";
  ASSERT_EQ(proof::RunCommand({"python3", "-c", script}), 0);
  WriteWhole(door_ / "packs.dat", door_testing::PackRecord("a big pack", big.string()));
  const std::string kBigPack = "a big pack";

  std::vector<std::string> running_dir, killed_dir, while_next_runs;
  std::pair<std::size_t, std::uintmax_t> after_kill, a_second_later;
  DoorRun killed, next;
  const DoorRun running = Run([&](proof::Connection& caller, DoorRun& run, pid_t) {
    if (!Hear(caller, run, kBigPack)) return;
    running_dir = ExtractionDirectories(temp_);
    killed = Run([&](proof::Connection& killed_caller, DoorRun& killed_run, pid_t door) {
      if (!Hear(killed_caller, killed_run, kBigPack)) return;
      killed_dir = ExtractionDirectories(temp_);
      std::erase(killed_dir, running_dir.at(0));
      killed_caller.Send("\r");
      const fs::path extracting = temp_ / killed_dir.at(0);
      if (!proof::WaitUntil([&] { return FilesBelow(extracting).first >= 200; }, 30s)) {
        killed_run.failure = "the extraction never began";
      }
      ::kill(door, SIGKILL);
      std::this_thread::sleep_for(200ms);
      after_kill = FilesBelow(extracting);
      std::this_thread::sleep_for(1s);
      a_second_later = FilesBelow(extracting);
    });
    next = Run([&](proof::Connection& next_caller, DoorRun& next_run, pid_t) {
      if (!Hear(next_caller, next_run, kBigPack)) return;
      while_next_runs = ExtractionDirectories(temp_);
      next_caller.Send("\x1B");
    });
    caller.Send("\x1B");
  });
  ASSERT_EQ(running.failure, "");
  ASSERT_EQ(killed.failure, "");
  ASSERT_EQ(next.failure, "");
  EXPECT_EQ(killed.exit_code, 128 + SIGKILL);
  ASSERT_EQ(running_dir.size(), 1u);
  ASSERT_EQ(killed_dir.size(), 1u);
  EXPECT_LT(after_kill.first, kMembers) << "killed before the extraction was done";
  EXPECT_EQ(a_second_later, after_kill) << "nothing written after the kill";
  ASSERT_EQ(while_next_runs.size(), 2u) << "the running session's and the next one's";
  EXPECT_EQ(std::count(while_next_runs.begin(), while_next_runs.end(), running_dir.at(0)), 1);
  EXPECT_EQ(std::count(while_next_runs.begin(), while_next_runs.end(), killed_dir.at(0)), 0);
  EXPECT_EQ(running.exit_code, 0);
  EXPECT_EQ(next.exit_code, 0);
  EXPECT_TRUE(Listing(temp_).empty());
}

// The caller leaves the menu once it is drawn (a key while the background is
// shown would cut it short) and the log holds `line`.
std::function<void(proof::Connection&, DoorRun&, pid_t)> LeaveOnceLogged(const std::function<std::string()>& log,
                                                                         const std::string& line) {
  return [=](proof::Connection& caller, DoorRun& run, pid_t) {
    if (!caller.Hear(kMenuDrawn, 30s)) run.failure = "no menu";
    if (!proof::WaitUntil([&] { return log().find(line) != std::string::npos; }, 30s)) {
      run.failure = "never logged \"" + line + "\"";
    }
    caller.Send("\x1B");
  };
}

TEST_F(DoorProcessTest, EachStartUpProblemGetsItsLogLineAndNothingReachesTheCaller) {
  const fs::path archive = scratch_.Path() / "ro.zip";
  const struct {
    const char* name;
    std::function<void()> make;
    std::string logged;
  } cases[] = {
      {"no background screen", [&] { fs::remove(door_ / "pakshow.ans"); }, "pakshow.ans: missing"},
      {"read-only pack list", [&] { ::chmod((door_ / "packs.dat").c_str(), 0444); },
       "packs.dat: not readable and writable by uid "},
      {"read-only archive",
       [&] {
         fs::copy_file(kDemoDoor / "packs" / "QBX-9601.ZIP", archive);
         ::chmod(archive.c_str(), 0444);
         WriteWhole(door_ / "packs.dat", door_testing::PackRecord("read-only pack", archive.string()));
       },
       "pack 1 archive " + archive.string() + ": not readable and writable by uid "},
      {"no extractor", [&] { fs::remove(door_ / "pkunzip.exe"); }, "./pkunzip.exe: missing"},
      {"extractor not executable",
       [&] {
         fs::remove(door_ / "pkunzip.exe");
         WriteWhole(door_ / "pkunzip.exe", "#!/bin/sh\n");
       },
       "./pkunzip.exe: not executable by uid "},
      {"no temporary directory", [&] { fs::remove(temp_); },
       "temporary directory " + temp_.string() + " missing or not writable: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDownScratch();
    SetUp();
    c.make();
    // Once into the log file, once onto standard error: the caller's bytes are the same.
    const DoorRun to_file = Run(LeaveOnceLogged([&] { return ReadWhole(LogPath()); }, c.logged), {.environment = {LogSetting()}});
    const DoorRun to_stderr = Run(LeaveOnceLogged([&] { return ReadWhole(scratch_.Path() / "stderr.txt"); }, c.logged));
    EXPECT_EQ(to_file.failure, "");
    EXPECT_EQ(to_stderr.failure, "");
    EXPECT_EQ(to_file.exit_code, 0);
    EXPECT_EQ(to_file.stream, to_stderr.stream);
    EXPECT_EQ(to_file.stream.find(c.logged), std::string::npos);
  }
}

TEST_F(DoorProcessTest, AFossilSettingThatCannotBeOpenedIsLogged) {
  const DoorRun run = Run({}, {.line = Line::kNone, .environment = {LogSetting(), "FOSSIL_COM1=fd:987"}});
  EXPECT_EQ(run.exit_code, 1) << "no carrier";
  const std::string log = ReadWhole(LogPath());
  EXPECT_NE(log.find(run.Logged("fossil: FOSSIL_COM1=fd:987: descriptor 987 is not open\n")), std::string::npos)
      << log;
  EXPECT_NE(log.find(run.Logged("end: exit code 1, no connection to the caller: the port's setting could not be used\n")),
            std::string::npos)
      << log;
  EXPECT_EQ(StandardError(), "");
}

// A caller on standard input and output whose connection is also the door's
// standard error: no log line may go there, not even the one that says the
// log file cannot be opened.
TEST_F(DoorProcessTest, NoLogLineReachesACallerOnStandardIo) {
  fs::remove(door_ / "pakshow.ans");
  const struct {
    const char* name;
    std::vector<std::string> environment;
  } cases[] = {
      {"no log file", {}},
      {"a log file that cannot be opened", {"PAKSHOW_LOG=/nonexistent/dir/sysop.log"}},
  };
  std::string first_stream;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DoorRun run = Run(
        [&](proof::Connection& caller, DoorRun& r, pid_t) {
          Hear(caller, r, kMenuDrawn);
          caller.Send("\x1B");
        },
        {.line = Line::kStandardIo, .environment = c.environment, .stderr_is_caller = true});
    EXPECT_EQ(run.failure, "");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.stream.find("pakshow"), std::string::npos) << run.stream;
    if (first_stream.empty()) first_stream = run.stream;
    EXPECT_EQ(run.stream, first_stream);
  }
}

TEST_F(DoorProcessTest, ALogFileThatCannotBeOpenedIsSaidOnStandardError) {
  const DoorRun run = Run([](proof::Connection& caller, DoorRun& r, pid_t) {
    Hear(caller, r, kLastMenuRow);
    caller.Send("\x1B");
  }, {.environment = {"PAKSHOW_LOG=/nonexistent/dir/sysop.log"}});
  EXPECT_EQ(run.failure, "");
  EXPECT_EQ(run.exit_code, 0);
  const std::string said = StandardError();
  EXPECT_NE(said.find(run.Logged("cannot open the log file /nonexistent/dir/sysop.log: No such file or directory\n")),
            std::string::npos)
      << said;
  EXPECT_NE(said.find(run.Logged("end: exit code 0, normal end\n")), std::string::npos) << said;
}

// What pkunzip.exe says of a pack it could not extract reaches the log, with
// its exit code; the caller sees the empty list as before.
TEST_F(DoorProcessTest, WhatPkunzipSaysOfAFailedPackIsLoggedWithItsExitCode) {
  const fs::path no_unzip = scratch_.Path() / "bin-without-unzip";
  const fs::path cut = scratch_.Path() / "CUT.ZIP";
  const struct {
    const char* name;
    std::function<void()> make;
    std::vector<std::string> environment;
    std::vector<std::string> logged;
  } cases[] = {
      {"PATH without unzip", [&] { fs::create_directory(no_unzip); }, {"PATH=" + no_unzip.string()},
       {"unzip, which ./pkunzip.exe runs: not found in PATH=" + no_unzip.string() + "; every pack's list stays empty\n",
        "./pkunzip.exe: pkunzip: cannot run unzip: No such file or directory\n", "./pkunzip.exe: exit code 3\n"}},
      {"truncated archive",
       [&] {
         const std::string whole = ReadWhole(kDemoDoor / "packs" / "QBX-9601.ZIP");
         WriteWhole(cut, whole.substr(0, whole.size() / 2));
         WriteWhole(door_ / "packs.dat", door_testing::PackRecord("a pack cut short", cut.string()));
       },
       {},
       {"./pkunzip.exe: pkunzip: " + cut.string() + ": not a ZIP archive (no ZIP directory found)\n",
        "./pkunzip.exe: exit code 3\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDownScratch();
    SetUp();
    c.make();
    std::vector<std::string> environment = c.environment;
    environment.push_back(LogSetting());
    const DoorRun run = Run(
        [&](proof::Connection& caller, DoorRun& r, pid_t) {
          if (!Hear(caller, r, kMenuDrawn)) return;
          caller.Send("\r");
          if (!Hear(caller, r, kUnzipping) || !Hear(caller, r, "\x1B[2J", caller.Heard().find(kUnzipping))) return;
          if (!proof::WaitUntil([&] { return ReadWhole(LogPath()).find("exit code 3") != std::string::npos; }, 30s)) {
            r.failure = "no exit code logged";
          }
          const std::size_t from = caller.Heard().size();
          caller.Send("\x1B");
          if (Hear(caller, r, kClearing, from) && Hear(caller, r, kMenuDrawn, from)) caller.Send("\x1B");
        },
        {.environment = environment});
    EXPECT_EQ(run.failure, "");
    EXPECT_EQ(run.exit_code, 0);
    const std::string log = ReadWhole(LogPath());
    for (const std::string& line : c.logged) EXPECT_NE(log.find(run.Logged(line)), std::string::npos) << line << log;
    EXPECT_EQ(run.stream.find("pkunzip"), std::string::npos) << "nothing of it reaches the caller";
  }
}

// A door that cannot reach a caller or a keyboard says so, and its end says
// what it was; the exit codes are those of a lost carrier and of Ctrl+Break.
TEST_F(DoorProcessTest, PortProblemsAndLocalModeWithoutAKeyboardSayWhatTheyAre) {
  const struct {
    std::string com;
    int exit_code;
    std::vector<std::string> logged;
  } cases[] = {
      {"0", 255, {"end: exit code 255, no keyboard in local mode"}},
      {"abc", 255, {"COM port abc: not a number; local mode, without a caller\n", "end: exit code 255, no keyboard"}},
      {"70000", 255, {"COM port 70000 out of range (COM1 to COM99); local mode, without a caller\n"}},
      {"150", 1,
       {"COM port 150 out of range (COM1 to COM99); no connection to a caller\n",
        "end: exit code 1, no connection to the caller: COM port out of range (COM1 to COM99)\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.com);
    TearDownScratch();
    SetUp();
    const DoorRun run =
        Run({}, {.line = Line::kNone, .environment = {LogSetting()}, .arguments = {c.com, "38400", temp_.string()}});
    EXPECT_EQ(run.failure, "");
    EXPECT_EQ(run.exit_code, c.exit_code);
    const std::string log = ReadWhole(LogPath());
    const int node = ParameterNode(c.com);
    for (const std::string& line : c.logged) EXPECT_NE(log.find(run.Logged(line, node)), std::string::npos) << line << log;
    EXPECT_EQ(log.find("Ctrl+Break"), std::string::npos) << log;
    EXPECT_EQ(log.find("carrier lost"), std::string::npos) << log;
  }
}

// The door's own check of its temporary directory: at any length one it
// cannot use is logged and the session runs without extracting.
TEST_F(DoorProcessTest, AnUnusableTemporaryDirectoryIsLoggedAndTheCallerIsServed) {
  const struct {
    std::string directory;
    std::string logged;
  } cases[] = {
      {std::string(300, 'd'), ": longer than 226 characters; no pack can be extracted\n"},
      {"", "temporary directory: an empty parameter, which would be the root directory; no pack can be extracted\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.directory.size());
    TearDownScratch();
    SetUp();
    const DoorRun run = Run(LeaveOnceLogged([&] { return ReadWhole(LogPath()); }, c.logged),
                            {.environment = {LogSetting()}, .arguments = {"1", "38400", c.directory}});
    EXPECT_EQ(run.failure, "");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.stream.find("YOU NEED TO PUT"), std::string::npos);
    EXPECT_NE(ReadWhole(LogPath()).find(run.Logged("end: exit code 0, normal end\n")), std::string::npos);
  }
}

}  // namespace
