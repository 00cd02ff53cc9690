#include "private_directory.h"

#include <fcntl.h>
#include <signal.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "spawn_process.h"
#include "test_child.h"

namespace fs = std::filesystem;

namespace {

class PrivateDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qbx-private-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    parent_ = tmpl;
  }
  void TearDown() override {
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(parent_, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored)) {
      if (!it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(parent_);
  }
  fs::path parent_;
};

TEST_F(PrivateDirectoryTest, MadeForThisUserAloneWithTheGivenPrefix) {
  std::string error;
  const std::string made = platform::MakePrivateDirectory((parent_ / ".door-").string(), error);
  ASSERT_FALSE(made.empty()) << error;
  EXPECT_EQ(fs::path(made).parent_path(), parent_);
  EXPECT_TRUE(fs::path(made).filename().string().starts_with(".door-"));
  EXPECT_EQ(fs::path(made).filename().string().size(), 6u + 6u);
  struct stat st;
  ASSERT_EQ(::stat(made.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);

  const std::string nowhere = platform::MakePrivateDirectory((parent_ / "missing" / ".door-").string(), error);
  EXPECT_TRUE(nowhere.empty());
  EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}

// What a killed extractor leaves: a staging directory with files, one
// subdirectory without write permission, and a link to a file outside.
TEST_F(PrivateDirectoryTest, RemovedWholeWithoutFollowingLinks) {
  std::string error;
  const fs::path made = platform::MakePrivateDirectory((parent_ / ".door-").string(), error);
  ASSERT_FALSE(made.empty()) << error;
  const fs::path staging = made / ".pkunzip-abc123";
  fs::create_directories(staging / "locked");
  std::ofstream(staging / "A.ANS") << "a";
  std::ofstream(staging / "locked" / "B.ANS") << "b";
  ::chmod((staging / "locked").c_str(), 0500);
  std::ofstream(parent_ / "outside.txt") << "must stay";
  fs::create_symlink(parent_ / "outside.txt", made / "LINK.ANS");
  fs::create_directory_symlink(parent_, staging / "UP");

  EXPECT_TRUE(platform::RemoveTree(made.string(), error)) << error;
  EXPECT_FALSE(fs::exists(made));
  std::ifstream outside(parent_ / "outside.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(outside), {}), "must stay");
  EXPECT_TRUE(platform::RemoveTree((parent_ / "never-made").string(), error)) << "nothing to remove is no failure";
}

// Which of the entries in `parent` are still there.
std::set<std::string> Left(const fs::path& parent) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(parent)) names.insert(entry.path().filename().string());
  return names;
}

// A running owner's directory stays, whoever else holds it open; one whose
// owner was killed outright goes, with what is in it; so does one whose
// owner's child still runs, since the lock is not inherited across exec.
// Entries of the prefix that are no directories of ours stay.
TEST_F(PrivateDirectoryTest, OnlyDirectoriesWhoseOwnerEndedAreRemovedAsAbandoned) {
  const std::string prefix = (parent_ / ".door-").string();
  std::string error;
  int running_lock = -1;
  const fs::path running = platform::MakeLockedDirectory(prefix, running_lock, error);
  ASSERT_FALSE(running.empty()) << error;
  ASSERT_GE(running_lock, 0);
  EXPECT_EQ(::fcntl(running_lock, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);

  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t killed = platform::ForkRunning([&] {
    int lock = -1;
    std::string ignored;
    const std::string made = platform::MakeLockedDirectory(prefix, lock, ignored);
    std::ofstream(made + "/HALF.ANS") << "half";
    [[maybe_unused]] const ssize_t n = ::write(pipe_fds[1], "x", 1);
    ::pause();
    return 0;
  });
  ASSERT_GT(killed, 0);
  char ready;
  ASSERT_EQ(::read(pipe_fds[0], &ready, 1), 1);
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
  ::kill(killed, SIGKILL);
  ::waitpid(killed, nullptr, 0);

  int parent_lock = -1;
  const fs::path with_child = platform::MakeLockedDirectory(prefix, parent_lock, error);
  ASSERT_FALSE(with_child.empty()) << error;
  platform::SpawnRequest request;
  request.argv = {"sleep", "30"};
  request.search_path = true;
  request.inherit_open_descriptors = true;
  const pid_t child = platform::Spawn(request);
  ASSERT_GT(child, 0);
  ::close(parent_lock);

  fs::create_directory(parent_ / ".door-plain");
  fs::create_directory(parent_ / "kept");
  std::ofstream(parent_ / ".door-file") << "not a directory";
  fs::create_directory_symlink(parent_ / "kept", parent_ / ".door-link");
  const int reader = ::open(running.c_str(), O_RDONLY | O_DIRECTORY);  // a look from outside

  const std::vector<std::string> failures = platform::RemoveAbandonedDirectories(parent_.string(), ".door-");
  EXPECT_TRUE(failures.empty()) << failures.front();
  EXPECT_EQ(Left(parent_),
            (std::set<std::string>{".door-file", ".door-link", running.filename().string(), "kept"}));
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(reader);

  ::close(running_lock);
  EXPECT_TRUE(platform::RemoveAbandonedDirectories(parent_.string(), ".door-").empty());
  EXPECT_EQ(Left(parent_), (std::set<std::string>{".door-file", ".door-link", "kept"}));
}

// Run as root, the same as an ordinary user (nobody): the door runs as
// either. Each removes only directories of its own user.
TEST_F(PrivateDirectoryTest, AnOrdinaryUserAndRootEachRemoveOnlyTheirOwnUsersAbandonedDirectories) {
  if (::geteuid() != 0) GTEST_SKIP() << "the test above runs as this ordinary user";
  ASSERT_EQ(::chmod(parent_.c_str(), 0777), 0);
  fs::create_directory(parent_ / ".door-root");  // root's, abandoned
  const std::string prefix = (parent_ / ".door-").string();
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t user = platform::ForkRunning([&] {
    constexpr uid_t kNobody = 65534;
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) return 2;
    int lock = -1;
    std::string error;
    const std::string running = platform::MakeLockedDirectory(prefix, lock, error);
    if (running.empty() || lock < 0 || ::mkdir((prefix + "gone").c_str(), 0700) != 0) return 3;
    if (!platform::RemoveAbandonedDirectories(parent_.string(), ".door-").empty()) return 4;
    const std::set<std::string> left = Left(parent_);
    if (left != std::set<std::string>{".door-root", fs::path(running).filename().string()}) return 5;
    [[maybe_unused]] const ssize_t n = ::write(pipe_fds[1], running.c_str(), running.size());
    return 0;  // its lock goes as it ends
  });
  ASSERT_GT(user, 0);
  ::close(pipe_fds[1]);
  ASSERT_EQ(test_child::WaitOrKill(user, std::chrono::seconds(60)).ExitCode(), 0)
      << "2: could not become nobody; 3: no directories; 4: a failure; 5: wrong ones left";
  char running[4096] = {};
  ASSERT_GT(::read(pipe_fds[0], running, sizeof running - 1), 0);
  ::close(pipe_fds[0]);

  EXPECT_TRUE(platform::RemoveAbandonedDirectories(parent_.string(), ".door-").empty());
  EXPECT_EQ(Left(parent_), std::set<std::string>{fs::path(running).filename().string()}) << "nobody's is not root's to remove";
}

}  // namespace
