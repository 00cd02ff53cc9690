// A child from its start to its reaping: its exit code, its group ended with
// it, SIGTERM and SIGKILL after the grace, its output, and a program started
// with SIGCHLD ignored.
#include "child_output_pipe.h"
#include "supervised_child.h"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>

#include "signals.h"
#include "spawn_process.h"
#include "test_child.h"

namespace platform {
namespace {

SpawnRequest Shell(const std::string& script) {
  SpawnRequest request;
  request.argv = {"/bin/sh", "-c", script};
  return request;
}

// Gone, or a zombie no one has reaped yet (our container may have no init that reaps).
bool Gone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

pid_t PidIn(const std::string& path) {
  std::ifstream file(path);
  int pid = 0;
  file >> pid;
  return pid;
}

class SupervisedChildTest : public ::testing::Test {
 protected:
  void TearDown() override {
    signals::Reset();
    Loop().Reset();
  }
  std::string Scratch(const char* name) const {
    return std::string(::testing::TempDir()) + "/supervised-" + std::to_string(::getpid()) + "-" + name;
  }
};

TEST_F(SupervisedChildTest, ItsExitCodeIsKeptAndWhatItLeftInItsGroupGoesWithIt) {
  const std::string noted = Scratch("left");
  SupervisedChild child;
  ASSERT_TRUE(child.Start(Shell("sleep 60 & echo $! > " + noted + "; exit 3")));
  EXPECT_EQ(::getpgid(child.pid()), child.pid()) << "it leads a group of its own";
  ASSERT_TRUE(child.WaitForEnd(MonotonicMs() + 30000));
  EXPECT_EQ(child.ExitCode(), 3);
  const pid_t left = PidIn(noted);
  ASSERT_GT(left, 0);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!Gone(left) && std::chrono::steady_clock::now() < until) ::usleep(10000);
  EXPECT_TRUE(Gone(left));
  ::unlink(noted.c_str());
}

TEST_F(SupervisedChildTest, AskedToEndItGetsSigtermAndSigkillOnceTheGraceHasPassed) {
  struct Case {
    const char* script;
    int exit_code;
    bool waits_the_grace;
  };
  constexpr std::uint64_t kGraceMs = 300;
  for (const Case& c : {Case{"exec sleep 60", 128 + SIGTERM, false},
                        Case{"trap '' TERM; while :; do sleep 0.05; done", 128 + SIGKILL, true}}) {
    SupervisedChild child(kGraceMs);
    ASSERT_TRUE(child.Start(Shell(c.script)));
    ::usleep(100000);  // its trap is set
    const std::uint64_t asked = MonotonicMs();
    child.Terminate();
    ASSERT_TRUE(child.WaitForEnd(asked + 30000)) << c.script;
    EXPECT_EQ(child.ExitCode(), c.exit_code) << c.script;
    if (c.waits_the_grace) {
      EXPECT_GE(MonotonicMs() - asked, kGraceMs) << c.script;
    }
  }
}

TEST_F(SupervisedChildTest, GoingWhileItRunsEndsAndReapsIt) {
  pid_t pid = -1;
  {
    SupervisedChild child(300);
    ASSERT_TRUE(child.Start(Shell("trap '' TERM; while :; do sleep 0.05; done")));
    pid = child.pid();
  }
  EXPECT_NE(::kill(pid, 0), 0) << "reaped";
  EXPECT_EQ(errno, ESRCH);
}

TEST_F(SupervisedChildTest, ItsOutputComesWholeAndThePipeClosesAtItsEnd) {
  std::string heard;
  ChildOutputPipe output([&heard](std::string_view chunk) { heard += chunk; });
  ASSERT_TRUE(output.Make());
  SpawnRequest request = Shell("printf 'one\\n'; printf 'two' >&2; head -c 100000 /dev/zero | tr '\\0' x");
  request.output = output.WriteEnd();
  request.error = output.WriteEnd();
  SupervisedChild child;
  ASSERT_TRUE(child.Start(std::move(request)));
  output.CloseWriteEnd();
  ASSERT_TRUE(Loop().WaitUntil([&] { return child.Reaped() && !output.Open(); }, MonotonicMs() + 30000));
  EXPECT_EQ(heard, "one\ntwo" + std::string(100000, 'x'));
  EXPECT_EQ(child.ExitCode(), 0);
}

TEST_F(SupervisedChildTest, AProgramThatCannotStartIsFalseWithErrno) {
  SupervisedChild child;
  SpawnRequest request;
  request.argv = {"/nonexistent/program"};
  EXPECT_FALSE(child.Start(std::move(request)));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(child.Running());
  EXPECT_FALSE(child.Reaped());
}

// Started with SIGCHLD ignored, the kernel would reap our children itself
// and their exit codes would be lost.
TEST_F(SupervisedChildTest, ItsExitCodeIsSeenInAProgramStartedWithSigchldIgnored) {
  const pid_t pid = ForkRunning([] {
    ::signal(SIGCHLD, SIG_IGN);
    SupervisedChild child;
    if (!child.Start(Shell("exit 5"))) return 1;
    child.WaitForEnd();
    return child.ExitCode() == 5 ? 0 : 2;
  });
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(test_child::WaitOrKill(pid, std::chrono::seconds(30)).Exited(0));
}

}  // namespace
}  // namespace platform
