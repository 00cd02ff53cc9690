// Many callers at once through doorhost on the loopback address, each
// opening a pack (the three demo packs in turn), viewing its first file
// through every pause and leaving: each caller's byte stream equals the one
// a caller alone gets for that pack, each door's temporary directory holds
// its own pack's files and nothing else, every directory is removed, and
// every door ends with exit code 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <latch>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "demo_door_session.h"
#include "proof_support.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;
using proof::DemoSession;

const fs::path kBinDir = QBX_BIN_DIR;
const fs::path kDemoDoor = proof::DemoDoorDirectory();
constexpr int kPacks = 3;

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
  test_files::ScratchDirectory scratch("qbx-load-");
  proof::Doorhost host(kBinDir, kDemoDoor, scratch.Path() / "doorhost.log");
  ASSERT_GT(host.Port(), 0) << host.Log();

  // Each pack once with the door to itself.
  std::vector<DemoSession> alone;
  for (int pack = 0; pack < kPacks; ++pack) {
    alone.push_back(proof::CallDemoDoor(host, pack));
    ASSERT_EQ(alone.back().failure, "") << "pack " << pack + 1 << " alone\n" << host.Log();
    std::printf("pack %d alone: %zu bytes to the caller, %d pauses, %zu files\n", pack + 1,
                alone.back().stream.size(), alone.back().pauses, alone.back().files.size());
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
  std::vector<DemoSession> sessions(static_cast<std::size_t>(callers));
  std::latch all_at_menu(callers);
  const auto start = std::chrono::steady_clock::now();
  {
    std::vector<std::thread> threads;
    for (int i = 0; i < callers; ++i) {
      threads.emplace_back([&, i] {
        proof::SessionHooks hooks;
        hooks.at_menu = [&] { all_at_menu.arrive_and_wait(); };
        sessions[static_cast<std::size_t>(i)] = proof::CallDemoDoor(host, i % kPacks, hooks);
      });
    }
    for (std::thread& thread : threads) thread.join();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%d callers at once went through their sessions in %.2f s\n", callers, seconds);

  for (int i = 0; i < callers; ++i) {
    const DemoSession& session = sessions[static_cast<std::size_t>(i)];
    const DemoSession& expected = alone[static_cast<std::size_t>(i % kPacks)];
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
  for (const DemoSession& session : alone) directories.insert(session.directory);
  for (const DemoSession& session : sessions) directories.insert(session.directory);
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
