#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "console_testing.h"
#include "event_loop.h"
#include "signals.h"
#include "supervised_child.h"

namespace {

using testing_support::RowText;

class ChildProcess : public testing_support::HeadlessConsoleTest {
 protected:
  void SetUp() override {
    HeadlessConsoleTest::SetUp();
    char name[] = "/tmp/qbx-child-test-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    HeadlessConsoleTest::TearDown();
  }
  std::string Script(const std::string& name, const std::string& body) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path) << "#!/bin/sh\n" << body;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
  }
  static std::string Trimmed(int row) {
    std::string text = RowText(row);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  std::filesystem::path dir_;
};

TEST_F(ChildProcess, OutputAndErrorsAreWrittenToTheConsoleLineByLine) {
  console::GotoXY(5, 3);
  platform::RunChildShowingOutput(Script("tool", "echo \"out $1\"\necho \"err $2\" >&2\necho \"$#\"\n").c_str(),
                                  {"one", "two words"});
  EXPECT_EQ(Trimmed(3), "    out one");
  EXPECT_EQ(Trimmed(4), "err two words");  // LF came as CR LF: back to column 1
  EXPECT_EQ(Trimmed(5), "2");
  EXPECT_EQ(console::WhereX(), 1);
  EXPECT_EQ(console::WhereY(), 6);
}

TEST_F(ChildProcess, InputIsEmptyAndOnlyTheStandardDescriptorsAreInherited) {
  // A descriptor of ours without close-on-exec, as a program's open file is.
  const int ours = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(ours, 3);
  const std::string fd = std::to_string(ours);
  platform::RunChildShowingOutput(
      Script("tool", "read line; echo \"read:$? [$line]\"\nif [ -e /proc/$$/fd/" + fd + " ]; then echo open; else echo closed; fi\n").c_str(),
      {});
  ::close(ours);
  EXPECT_EQ(Trimmed(1), "read:1 []");
  EXPECT_EQ(Trimmed(2), "closed");
}

TEST_F(ChildProcess, ProgramsAreTakenByPathOnly) {
  // No PATH search: "sh" in the current directory does not exist.
  const auto here = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
  EXPECT_EQ(platform::RunShellChild("sh"), -1);
  platform::RunChildShowingOutput("sh", {"-c", "echo found"});
  std::filesystem::current_path(here);
  EXPECT_EQ(Trimmed(1), "");
  EXPECT_EQ(platform::RunShellChild((dir_ / "missing").c_str()), -1);
}

TEST_F(ChildProcess, ShellChildGivesItsExitCode) {
  EXPECT_EQ(platform::RunShellChild(Script("shell", "exit 3\n").c_str()), 3);
  EXPECT_EQ(platform::RunShellChild(Script("plain", "true\n").c_str()), 0);
  EXPECT_EQ(platform::RunShellChild(Script("killed", "kill -TERM $$\n").c_str()), 128 + 15);
  // Nothing beyond its name on the command line.
  const std::string args = (dir_ / "args").string();
  EXPECT_EQ(platform::RunShellChild(Script("count", "echo $# > " + args + "\n").c_str()), 0);
  std::ifstream in(args);
  std::string count;
  in >> count;
  EXPECT_EQ(count, "0");
}

TEST_F(ChildProcess, ABreakWhileTheChildWritesEndsTheProgramAndTheChild) {
  const std::string pid_file = (dir_ / "pid").string();
  console::SignalBreak();
  const auto code = testing_support::ExitCodeOf([&] {
    platform::RunChildShowingOutput(
        Script("chatty", "echo $$ > " + pid_file + "\nwhile true; do echo line; sleep 0.01; done\n").c_str(), {});
  });
  EXPECT_EQ(code, 255);
  std::ifstream in(pid_file);
  int pid = 0;
  in >> pid;
  ASSERT_GT(pid, 0);
  EXPECT_NE(::kill(pid, 0), 0) << "the child was left running";
}

// Whether the caller has hung up, as the door's port would tell.
bool g_caller_gone = false;
bool CallerGone() { return g_caller_gone; }

// Once the child has noted its pid, the caller hangs up; while the child,
// which ignores SIGTERM, has its grace, an ending signal comes.
class HangUpThenSignal : public platform::EventSource {
 public:
  explicit HangUpThenSignal(std::string pid_file) : pid_file_(std::move(pid_file)) { platform::Loop().Add(this); }
  ~HangUpThenSignal() override { platform::Loop().Remove(this); }
  std::optional<std::uint64_t> Deadline() const override { return raised_ ? std::nullopt : std::optional(next_); }
  void OnDeadline(std::uint64_t now) override {
    next_ = now + 20;
    if (hung_up_at == 0 && std::filesystem::exists(pid_file_)) {
      hung_up_at = now;
      g_caller_gone = true;
    } else if (hung_up_at != 0 && now >= hung_up_at + 200) {
      raised_ = true;
      ::raise(SIGTERM);
    }
  }
  std::uint64_t hung_up_at = 0;

 private:
  std::string pid_file_;
  std::uint64_t next_ = 0;
  bool raised_ = false;
};

TEST_F(ChildProcess, AfterAHangUpTheChildIsEndedAndAnEndingSignalMeanwhileCutsItsGraceShort) {
  platform::signals::InstallProgramHandlers();
  const std::string pid_file = (dir_ / "pid").string();
  HangUpThenSignal events(pid_file);
  g_caller_gone = false;
  const platform::ChildOutcome outcome = platform::RunChildShowingOutput(
      Script("stubborn", "trap '' TERM\necho $$ > " + pid_file + ".new && mv " + pid_file + ".new " + pid_file +
                             "\nwhile true; do sleep 0.05; done\n")
          .c_str(),
      {}, &CallerGone);
  const std::uint64_t ended = platform::MonotonicMs();
  EXPECT_EQ(outcome, platform::ChildOutcome::kCallerHungUp);
  ASSERT_NE(events.hung_up_at, 0u);
  EXPECT_LT(ended - events.hung_up_at, platform::kChildGraceMs) << "the grace was not cut short";
  EXPECT_EQ(platform::signals::TakeTermination(), SIGTERM) << "the signal stays noted for the program to end by";
  std::ifstream in(pid_file);
  int pid = 0;
  in >> pid;
  ASSERT_GT(pid, 0);
  EXPECT_NE(::kill(pid, 0), 0) << "the child was left running";
  platform::signals::Reset();
}

}  // namespace
