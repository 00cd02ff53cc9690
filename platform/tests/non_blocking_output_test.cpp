// Writes to a file someone else shares: a terminal left little room and a
// pipe nobody reads never make a write wait, the shared file status flags
// stay as they were, and every kind gets its bytes as written.
#include "non_blocking_output.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace platform {
namespace {

using namespace std::chrono_literals;
using Way = NonBlockingOutput::Way;

// The two ends of one kind of file: `shared` the blocking one handed over, `peer` its reader.
struct Ends {
  int shared = -1;
  int peer = -1;
  ~Ends() {
    if (shared >= 0) ::close(shared);
    if (peer >= 0) ::close(peer);
  }
};

enum class Kind { kPty, kPipe, kSocket };

void Open(Kind kind, Ends& ends) {
  int fds[2] = {-1, -1};
  switch (kind) {
    case Kind::kPty: {
      ASSERT_EQ(::openpty(&ends.peer, &ends.shared, nullptr, nullptr, nullptr), 0);
      termios mode{};
      ::tcgetattr(ends.shared, &mode);
      ::cfmakeraw(&mode);
      ::tcsetattr(ends.shared, TCSANOW, &mode);
      return;
    }
    case Kind::kPipe:
      ASSERT_EQ(::pipe(fds), 0);
      ends.peer = fds[0];
      ends.shared = fds[1];
      return;
    case Kind::kSocket:
      ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
      ends.peer = fds[0];
      ends.shared = fds[1];
      return;
  }
}

std::string ReadAvailable(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  std::string got;
  char chunk[4096];
  for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) got.append(chunk, static_cast<std::size_t>(n));
  return got;
}

class NonBlockingOutputTest : public ::testing::TestWithParam<Kind> {};

// Writes until the reader's side is full; then a trickle read leaves a
// little room (a terminal's poll() then says writable), and a large write
// still comes back at once. A watchdog reads everything should it not.
TEST_P(NonBlockingOutputTest, AFullFileNeverMakesAWriteWaitAndTheSharedFlagsStay) {
  Ends ends;
  ASSERT_NO_FATAL_FAILURE(Open(GetParam(), ends));
  const int flags_before = ::fcntl(ends.shared, F_GETFL);
  NonBlockingOutput output(ends.shared);
  EXPECT_EQ(output.way(), GetParam() == Kind::kSocket ? Way::kSend : Way::kOwnDescription);
  EXPECT_EQ(output.descriptor() == ends.shared, GetParam() == Kind::kSocket);
  EXPECT_EQ(::fcntl(ends.shared, F_GETFL), flags_before) << "the shared description was changed";

  std::atomic<bool> done{false};
  std::atomic<bool> rescued{false};
  std::thread watchdog([&] {
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (!done && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
    if (!done) {
      rescued = true;
      ReadAvailable(ends.peer);
    }
  });
  const std::string block(64 * 1024, 'x');
  std::size_t written = 0;
  ssize_t count;
  while ((count = output.WriteOnce(block.data(), block.size())) > 0) written += static_cast<std::size_t>(count);
  const int full_error = errno;
  char trickle[1000];
  const ssize_t taken = ::read(ends.peer, trickle, sizeof trickle);
  std::this_thread::sleep_for(50ms);
  const auto before = std::chrono::steady_clock::now();
  const ssize_t after_trickle = output.WriteOnce(block.data(), block.size());
  const auto took = std::chrono::steady_clock::now() - before;
  done = true;
  watchdog.join();

  EXPECT_EQ(count, -1);
  EXPECT_EQ(full_error, EAGAIN);
  EXPECT_GT(written, 0u);
  EXPECT_GT(taken, 0);
  EXPECT_FALSE(rescued) << "a write waited for the reader";
  EXPECT_LT(took, 1s);
  EXPECT_LT(after_trickle, static_cast<ssize_t>(block.size()));
  EXPECT_EQ(::fcntl(ends.shared, F_GETFL), flags_before);
}

INSTANTIATE_TEST_SUITE_P(Kinds, NonBlockingOutputTest, ::testing::Values(Kind::kPty, Kind::kPipe, Kind::kSocket),
                         [](const auto& info) {
                           return std::string(info.param == Kind::kPty    ? "Pty"
                                              : info.param == Kind::kPipe ? "Pipe"
                                                                          : "Socket");
                         });

TEST(NonBlockingOutput, APipeWithoutItsReaderGivesEpipeAndNoSigpipe) {
  Ends ends;
  ASSERT_NO_FATAL_FAILURE(Open(Kind::kPipe, ends));
  NonBlockingOutput output(ends.shared);
  ::close(ends.peer);
  ends.peer = -1;
  EXPECT_EQ(output.WriteOnce("x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
  sigset_t pending;
  sigpending(&pending);
  EXPECT_FALSE(sigismember(&pending, SIGPIPE));
}

// A pty's master is not opened anew (that would make a new pty): it is
// written as it is, no more than poll() promises, and the slave reads it.
TEST(NonBlockingOutput, APtyMasterIsWrittenWhereItIs) {
  Ends ends;
  ASSERT_NO_FATAL_FAILURE(Open(Kind::kPty, ends));
  NonBlockingOutput output(ends.peer);
  EXPECT_EQ(output.way(), Way::kPollThenWrite);
  EXPECT_EQ(output.descriptor(), ends.peer);
  const std::string text = "to the slave";
  std::size_t sent = 0;
  while (sent < text.size()) {
    const ssize_t count = output.WriteOnce(text.data() + sent, text.size() - sent);
    ASSERT_GT(count, 0);
    sent += static_cast<std::size_t>(count);
  }
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(ReadAvailable(ends.shared), text);
}

// A regular file is written at its own offset, never opened anew from its start.
TEST(NonBlockingOutput, ARegularFileIsWrittenOnWhereItStands) {
  char path[] = "/tmp/qbx-output-XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "before ", 7), 7);
  {
    NonBlockingOutput output(fd);
    EXPECT_EQ(output.way(), Way::kPollThenWrite);
    EXPECT_EQ(output.WriteOnce("after", 5), 5);
  }
  char got[32] = {};
  EXPECT_EQ(::pread(fd, got, sizeof got, 0), 12);
  EXPECT_STREQ(got, "before after");
  ::close(fd);
  ::unlink(path);
}

}  // namespace
}  // namespace platform
