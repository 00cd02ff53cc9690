// Many callers at once through doorhost on the loopback address, each
// opening a pack (the three demo packs in turn), viewing its first file
// through every pause and leaving: each caller's byte stream equals the one
// a caller alone gets for that pack, each door's temporary directory holds
// its own pack's files and nothing else, every directory is removed, and
// every door ends with exit code 0.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <latch>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "proof_support.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using proof::Connection;

const fs::path kBinDir = QBX_BIN_DIR;
const fs::path kDemoDoor = fs::path(QBX_BIN_DIR).parent_path() / "demo-door";

const std::string kDown = "\x1B[B";
const std::string kLastMenuRow = "qUORBEX pack #3";
const std::string kUnzipping = "HOLD ON - UNZIPPING ANSI PACK";
const std::string kPause = "-/-Pause-/-";
const std::string kPressAKey = "press a key";
const std::string kClearing = "HOLD ON - CLEARING TEMP DIRECTORY";
constexpr int kPacks = 3;

// doorhost on a free loopback port, its messages in a log file.
class Doorhost {
 public:
  explicit Doorhost(const fs::path& log) : log_(log) {
    pid_ = ::fork();
    if (pid_ == 0) {
      const int log_fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int null_fd = ::open("/dev/null", O_RDWR);
      ::dup2(null_fd, 0);
      ::dup2(null_fd, 1);
      ::dup2(log_fd, 2);
      const std::string doorhost = (kBinDir / "doorhost").string(), door = (kBinDir / "pakshow").string();
      ::execl(doorhost.c_str(), doorhost.c_str(), "--port", "0", "--door-dir", kDemoDoor.c_str(), "--door",
              door.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~Doorhost() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  Doorhost(const Doorhost&) = delete;
  Doorhost& operator=(const Doorhost&) = delete;

  std::string Log() const { return proof::ReadWhole(log_); }

  // The rest of the first whole log line that holds `marker`, behind it.
  std::string After(const std::string& marker) const {
    std::string found;
    proof::WaitUntil(
        [&] {
          const std::string log = Log();
          const std::size_t at = log.find(marker);
          if (at == std::string::npos) return false;
          const std::size_t end = log.find('\n', at);
          if (end == std::string::npos) return false;
          found = log.substr(at + marker.size(), end - at - marker.size());
          return true;
        },
        10s);
    return found;
  }

  int Port() const {
    const std::string rest = After("listening on 127.0.0.1:");
    return rest.empty() ? -1 : std::stoi(rest);
  }

 private:
  fs::path log_;
  pid_t pid_ = -1;
};

std::vector<std::string> Listing(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(dir, error)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct Session {
  std::string stream;             // every byte the caller got
  std::vector<std::string> files; // the door's temporary directory with the list shown
  fs::path directory;
  int pauses = 0;
  std::string failure;            // empty when the session went through
};

// One caller: opens pack `pack` (0-based), views its first file through its
// pauses, leaves the pack and the door. `at_menu` runs once, when the menu
// is there or the session failed before it.
Session Call(const Doorhost& host, int port, int pack, const std::function<void()>& at_menu = [] {}) {
  Session session;
  Connection caller(proof::ConnectLoopback(port));
  bool menu_reached = false;
  struct AtMenu {
    const std::function<void()>& run;
    bool& done;
    void operator()() {
      if (!done) run();
      done = true;
    }
    ~AtMenu() { (*this)(); }
  } reach_menu{at_menu, menu_reached};
  if (!caller.Open()) {
    session.failure = "cannot connect";
    return session;
  }
  auto hear = [&](const std::string& text, std::size_t from) {
    if (caller.Hear(text, 30s, from)) return true;
    session.failure = "never heard \"" + text + "\" after byte " + std::to_string(from);
    return false;
  };
  session.directory = host.After("from 127.0.0.1:" + std::to_string(caller.LocalPort()) + " connected: door pid ");
  session.directory = session.directory.string().substr(session.directory.string().find(" in ") + 4);

  if (!hear(kLastMenuRow, 0)) return session;
  reach_menu();
  std::string keys;
  for (int i = 0; i < pack; ++i) keys += kDown;
  caller.Send(keys + "\r");
  if (!hear(kUnzipping, 0)) return session;
  const std::size_t list_start = caller.Heard().find(kUnzipping);
  // The list is drawn once the extracted files are listed; its last row is
  // the last name in byte order.
  if (!proof::WaitUntil([&] { return !Listing(session.directory).empty(); }, 30s)) {
    session.failure = "nothing extracted into " + session.directory.string();
    return session;
  }
  if (!hear("\x1B[2J", list_start)) return session;
  session.files = Listing(session.directory);
  if (!hear(session.files.back(), list_start)) return session;
  session.files = Listing(session.directory);

  std::size_t from = caller.Heard().size();
  caller.Send("\r");
  for (;;) {
    if (!proof::WaitUntil(
            [&] {
              caller.Drain();
              return caller.Heard().find(kPause, from) != std::string::npos ||
                     caller.Heard().find(kPressAKey, from) != std::string::npos || caller.Ended();
            },
            30s) ||
        caller.Ended()) {
      session.failure = "the file view stopped after byte " + std::to_string(from);
      return session;
    }
    const std::size_t pause = caller.Heard().find(kPause, from);
    const std::size_t end = caller.Heard().find(kPressAKey, from);
    if (end != std::string::npos && (pause == std::string::npos || end < pause)) {
      from = end + kPressAKey.size();
      break;
    }
    ++session.pauses;
    from = pause + kPause.size();
    caller.Send(" ");
  }
  caller.Send(" ");
  if (!hear(session.files.back(), from)) return session;
  from = caller.Heard().size();
  caller.Send("\x1B");
  if (!hear(kClearing, from)) return session;
  if (!hear(kLastMenuRow, caller.Heard().find(kClearing, from))) return session;
  caller.Send("\x1B");
  if (!caller.HearEnd(30s)) {
    session.failure = "the door did not hang up after the caller left";
    return session;
  }
  session.stream = caller.Heard();
  return session;
}

class DoorLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* program : {"pakshow", "doorhost", "pkunzip.exe"}) {
      if (!fs::exists(kBinDir / program)) GTEST_SKIP() << program << " is not built in " << kBinDir;
    }
    if (!fs::exists(kDemoDoor / "packs.dat")) GTEST_SKIP() << "the demo door is not built at " << kDemoDoor;
  }
};

TEST_F(DoorLoadTest, ManyCallersAtOnceEachGetTheStreamOfACallerAloneAndOnlyTheirOwnFiles) {
  const int callers = proof::SizeFromEnvironment("QBX_LOAD_CALLERS", 8);
  proof::ScratchDirectory scratch("qbx-load");
  Doorhost host(scratch.Path() / "doorhost.log");
  const int port = host.Port();
  ASSERT_GT(port, 0) << host.Log();

  // Each pack once with the door to itself.
  std::vector<Session> alone;
  for (int pack = 0; pack < kPacks; ++pack) {
    alone.push_back(Call(host, port, pack));
    ASSERT_EQ(alone.back().failure, "") << "pack " << pack + 1 << " alone\n" << host.Log();
  }
  for (int pack = 0; pack < kPacks; ++pack) {
    std::printf("pack %d alone: %zu bytes to the caller, %d pauses, %zu files\n", pack + 1,
                alone[pack].stream.size(), alone[pack].pauses, alone[pack].files.size());
  }
  EXPECT_GE(alone[1].pauses, 1) << "the demo's member roster is longer than a screen";
  for (int a = 0; a < kPacks; ++a) {
    for (int b = a + 1; b < kPacks; ++b) {
      std::vector<std::string> shared;
      std::set_intersection(alone[a].files.begin(), alone[a].files.end(), alone[b].files.begin(),
                            alone[b].files.end(), std::back_inserter(shared));
      ASSERT_TRUE(shared.empty()) << "the demo packs share file names, so a mix-up would not show";
    }
  }

  // Every caller waits at the menu until all are there, so that all doors run at once.
  std::vector<Session> sessions(static_cast<std::size_t>(callers));
  std::latch all_at_menu(callers);
  const auto start = std::chrono::steady_clock::now();
  {
    std::vector<std::thread> threads;
    for (int i = 0; i < callers; ++i) {
      threads.emplace_back([&, i] {
        sessions[static_cast<std::size_t>(i)] = Call(host, port, i % kPacks, [&] { all_at_menu.arrive_and_wait(); });
      });
    }
    for (std::thread& thread : threads) thread.join();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%d callers at once went through their sessions in %.2f s\n", callers, seconds);

  for (int i = 0; i < callers; ++i) {
    const Session& session = sessions[static_cast<std::size_t>(i)];
    const Session& expected = alone[static_cast<std::size_t>(i % kPacks)];
    SCOPED_TRACE("caller " + std::to_string(i) + " in " + session.directory.string() + " with pack " +
                 std::to_string(i % kPacks + 1));
    ASSERT_EQ(session.failure, "") << host.Log();
    EXPECT_EQ(session.files, expected.files) << "the door's directory holds its own pack's files alone";
    EXPECT_EQ(session.pauses, expected.pauses);
    EXPECT_TRUE(session.stream == expected.stream)
        << session.stream.size() << " bytes against " << expected.stream.size() << " for a caller alone";
  }
  // doorhost hangs up only after the door ended and its directory went.
  const std::string log = host.Log();
  const int total = callers + kPacks;
  std::set<std::string> directories;
  for (const Session& session : alone) directories.insert(session.directory);
  for (const Session& session : sessions) directories.insert(session.directory);
  EXPECT_EQ(static_cast<int>(directories.size()), total) << "every caller had a directory of its own";
  for (const std::string& directory : directories) EXPECT_FALSE(fs::exists(directory)) << directory;
  std::istringstream lines(log);
  int ended = 0, ended_well = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.find(" left: door ended with ") == std::string::npos) continue;
    ++ended;
    if (line.ends_with(" left: door ended with exit code 0")) ++ended_well;
  }
  EXPECT_EQ(ended, total) << log;
  EXPECT_EQ(ended_well, total) << log;
}

}  // namespace
