#include "child_runner.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "pkunzip_test_support.h"
#include "signals.h"
#include "spawn_process.h"
#include "test_child.h"
#include "test_files.h"

namespace pkunzip {
namespace {

TEST(RunChild, ReportsExitCodesAndProgramsThatCannotRun) {
  ChildResult result = RunChild({"sh", "-c", "exit 7"});
  EXPECT_TRUE(result.started);
  EXPECT_EQ(result.exit_code, 7);
  result = RunChild({"sh", "-c", "kill -TERM $$"});
  EXPECT_TRUE(result.started);
  EXPECT_EQ(result.signal, 15);
  result = RunChild({"qbx-no-such-program"});
  EXPECT_FALSE(result.started);
  EXPECT_NE(result.error.find("cannot run qbx-no-such-program"), std::string::npos) << result.error;
}

TEST(RunChild, GivesTheChildNullInputAndOnlyTheDescriptorAskedFor) {
  EXPECT_EQ(RunChild({"sh", "-c", "test \"$(readlink /proc/self/fd/0)\" = /dev/null"}).exit_code, 0);
  const int kept = open("/dev/null", O_RDONLY);    // no O_CLOEXEC: would leak without the closing
  const int other = open("/dev/null", O_RDONLY);
  ASSERT_GE(kept, 0);
  ASSERT_GE(other, 4);
  const std::string script = "test -e /proc/$$/fd/3 && ! test -e /proc/$$/fd/" + std::to_string(other);
  EXPECT_EQ(RunChild({"sh", "-c", script}, ChildOptions{.keep_fd = kept}).exit_code, 0);
  EXPECT_EQ(RunChild({"sh", "-c", "! test -e /proc/$$/fd/" + std::to_string(other)}).exit_code, 0);
  close(kept);
  close(other);
}

TEST(RunChild, EndsAChildThatWritesPastTheByteLimit) {
  test_files::ScratchDirectory dir;
  ChildOptions options;
  options.max_bytes_written = 100000;
  // One file far past the limit, and many small ones that pass it together.
  for (const char* script : {"head -c 50000000 /dev/zero > big", "for i in $(seq 1000); do head -c 1000 /dev/zero > f$i; done"}) {
    const ChildResult result = RunChild({"sh", "-c", "cd " + dir.Path().string() + " && " + std::string(script)}, options);
    EXPECT_TRUE(result.started);
    EXPECT_TRUE(result.over_byte_limit) << script;
    std::uintmax_t total = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) total += entry.file_size();
    EXPECT_LT(total, 20000000u) << script;  // stopped at once, not at the end
    std::filesystem::remove_all(dir.Path());
    std::filesystem::create_directory(dir.Path());
  }
  EXPECT_FALSE(RunChild({"sh", "-c", "echo small > " + (dir / "f").string()}, options).over_byte_limit);
}

// A door runs as an ordinary user, from whom the kernel hides the counts of
// a child that has ended: the writes the child's own children made before
// it ended must count all the same. Run as root, the check becomes nobody.
TEST(RunChild, CountsTheLastWritesAsAnOrdinaryUserToo) {
  test_files::ScratchDirectory dir;
  const pid_t pid = platform::ForkRunning([&] {
    if (geteuid() == 0) {
      constexpr uid_t kNobody = 65534;
      if (chmod(dir.Path().c_str(), 0777) != 0 || setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 ||
          setuid(kNobody) != 0) {
        return 2;
      }
    }
    ChildOptions options;
    options.max_bytes_written = 100000;
    const ChildResult result =
        RunChild({"sh", "-c", "cd " + dir.Path().string() + " && head -c 50000000 /dev/zero > big"}, options);
    return result.over_byte_limit ? 0 : 1;
  });
  ASSERT_GE(pid, 0);
  const test_child::Ended ended = test_child::WaitOrKill(pid, std::chrono::seconds(60));
  ASSERT_TRUE(ended.in_time && WIFEXITED(ended.status));
  EXPECT_EQ(WEXITSTATUS(ended.status), 0) << "1: the limit went unseen; 2: could not become an ordinary user";
}

// The child notes its pid, ignores SIGTERM and would sleep for a minute;
// the stop signal comes to us once it runs.
TEST(RunChild, AStopSignalEndsTheChildsWholeGroupEvenWhenItIgnoresSigterm) {
  test_files::ScratchDirectory dir;
  platform::signals::InstallProgramHandlers();
  const std::string script = "trap '' TERM; sleep 60 & echo $! > " + (dir / "grandchild").string() + "; kill -TERM $PPID; wait";
  const auto start = std::chrono::steady_clock::now();
  const ChildResult result = RunChild({"sh", "-c", script});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(platform::signals::PendingTermination(), SIGTERM);
  EXPECT_TRUE(result.stopped);
  EXPECT_EQ(result.signal, SIGKILL);
  const pid_t grandchild = static_cast<pid_t>(std::stol(test_files::ReadWhole(dir / "grandchild")));
  // SIGKILL is on its way to it; give the kernel time to end it.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (testing::IsRunning(grandchild) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(testing::IsRunning(grandchild)) << "the child's own child still runs";
  platform::signals::Reset();
  EXPECT_EQ(platform::signals::PendingTermination(), 0);
}

}  // namespace
}  // namespace pkunzip
