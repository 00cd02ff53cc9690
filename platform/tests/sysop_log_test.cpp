#include "sysop_log.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "log_destination.h"

namespace {

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t got;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
  return text;
}

class SysopLogTest : public ::testing::Test {
 protected:
  void TearDown() override { sysop_log::Stop(); }
};

TEST_F(SysopLogTest, ALineCarriesStampProgramSessionAndTheEventWithControlsEscaped) {
  sysop_log::Start("pakshow", "node 2 pid 42", -1, false);
  EXPECT_EQ(sysop_log::LineFor("2026-01-02T03:04:05+0000", "pack opened: packs/a.zip"),
            "2026-01-02T03:04:05+0000 pakshow node 2 pid 42: pack opened: packs/a.zip\n");
  // A pack description may hold ESC sequences, CP437 art and 8-bit controls.
  EXPECT_EQ(sysop_log::LineFor("T", std::string("a\x1B]52;c;x\x07\r\nb\x7F\x9B" "c\xDB", 17)),
            "T pakshow node 2 pid 42: a\\x1B]52;c;x\\x07\\x0D\\x0Ab\\x7F\\x9Bc\xDB\n");
}

// A log that goes nowhere still keeps the start-up's lines, bounded, to be
// said again once the program may.
TEST_F(SysopLogTest, KeptLinesAreTheWholeLinesWrittenSinceKeepLinesAndNoMore) {
  sysop_log::Start("pakshow", "node 1 pid 7", -1, false);
  sysop_log::Write("before keeping");
  sysop_log::KeepLines();
  for (std::size_t i = 0; i < sysop_log::kMostKeptLines + 5; ++i) sysop_log::Write("problem " + std::to_string(i));
  const std::vector<std::string> kept = sysop_log::TakeKept();
  ASSERT_EQ(kept.size(), sysop_log::kMostKeptLines);
  EXPECT_TRUE(kept.front().ends_with(" pakshow node 1 pid 7: problem 0\n")) << kept.front();
  sysop_log::Write("after");
  EXPECT_TRUE(sysop_log::TakeKept().empty()) << "keeping stopped";

  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  sysop_log::WriteKept(pipe_fds[1], {kept[0], kept[1]});
  ::close(pipe_fds[1]);
  EXPECT_EQ(ReadAll(pipe_fds[0]), kept[0] + kept[1]);
  ::close(pipe_fds[0]);
}

TEST_F(SysopLogTest, WritesWholeLinesToItsDescriptorAndNothingAfterAClosedReader) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  sysop_log::Start("pakshow", "COM1", pipe_fds[1], true);
  sysop_log::Write("start");
  sysop_log::Write("end: exit code 0, normal end");
  sysop_log::Stop();  // closes the write end it owns
  const std::string written = ReadAll(pipe_fds[0]);
  EXPECT_NE(written.find(" pakshow COM1: start\n"), std::string::npos) << written;
  EXPECT_TRUE(written.ends_with(" pakshow COM1: end: exit code 0, normal end\n")) << written;
  ::close(pipe_fds[0]);

  // A reader that has gone away must not end the program with SIGPIPE.
  ASSERT_EQ(::pipe(pipe_fds), 0);
  ::close(pipe_fds[0]);
  sysop_log::Start("pakshow", "COM1", pipe_fds[1], true);
  sysop_log::Write("into a pipe nobody reads");
  SUCCEED();
}

TEST(LogDestinationTest, NeverTheCallersLineOrTheLocalScreen) {
  int caller[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, caller), 0);
  char name[] = "/tmp/qbx-log-XXXXXX";
  const int file = ::mkstemp(name);
  ASSERT_GE(file, 0);
  const int caller_again = ::dup(caller[0]);

  sysop_log::KeepOut keep_out;
  keep_out.caller_descriptors = {caller[0]};
  keep_out.screen = platform::ScreenChoice::kControllingTerminal;
  EXPECT_FALSE(sysop_log::OutsideKeepOut(caller[0], keep_out));
  EXPECT_FALSE(sysop_log::OutsideKeepOut(caller_again, keep_out)) << "another descriptor of the same connection";
  EXPECT_TRUE(sysop_log::OutsideKeepOut(caller[1], keep_out)) << "the other end is another file";
  EXPECT_TRUE(sysop_log::OutsideKeepOut(file, keep_out));
  EXPECT_FALSE(sysop_log::OutsideKeepOut(987, keep_out)) << "not open";
  keep_out.caller_descriptors.clear();
  keep_out.caller_device = name;
  EXPECT_FALSE(sysop_log::OutsideKeepOut(file, keep_out)) << "the caller's device by its path";
  EXPECT_FALSE(sysop_log::OutsideCallersLine(file, keep_out));
  EXPECT_TRUE(sysop_log::OutsideCallersLine(caller[0], keep_out));

  ::close(caller[0]);
  ::close(caller[1]);
  ::close(caller_again);
  ::close(file);
  ::unlink(name);
}

TEST(LogDestinationTest, TheNamedFileOrWhyNot) {
  char dir[] = "/tmp/qbx-logdir-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/sysop.log";
  const sysop_log::KeepOut keep_out;

  sysop_log::Destination chosen = sysop_log::ChooseDestination(path.c_str(), keep_out);
  EXPECT_GE(chosen.descriptor, 0);
  EXPECT_TRUE(chosen.owned);
  EXPECT_EQ(chosen.problem, "");
  ASSERT_EQ(::write(chosen.descriptor, "x", 1), 1);
  ::close(chosen.descriptor);
  chosen = sysop_log::ChooseDestination(path.c_str(), keep_out);
  ASSERT_EQ(::write(chosen.descriptor, "y", 1), 1);
  ::close(chosen.descriptor);
  const int back = ::open(path.c_str(), O_RDONLY);
  EXPECT_EQ(ReadAll(back), "xy") << "appended to, never truncated";
  ::close(back);

  const std::string fifo = std::string(dir) + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& bad : {std::string(dir) + "/missing/sysop.log", std::string(dir), fifo}) {
    chosen = sysop_log::ChooseDestination(bad.c_str(), keep_out);
    EXPECT_FALSE(chosen.owned) << bad;
    EXPECT_TRUE(chosen.problem.starts_with("cannot open the log file " + bad + ": ")) << chosen.problem;
  }
  ::unlink(fifo.c_str());
  ::unlink(path.c_str());
  ::rmdir(dir);
}

}  // namespace
