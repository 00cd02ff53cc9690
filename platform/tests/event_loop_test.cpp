// The loop with many sources at once, sources that leave while others are
// called, and an ending signal that the program takes to end in order itself.
#include "event_loop.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "program.h"
#include "signals.h"

namespace platform {
namespace {

// A pipe's read end as a source; counts the calls it gets.
class PipeSource : public EventSource {
 public:
  PipeSource() {
    if (::pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
  }
  ~PipeSource() override {
    Loop().Remove(this);
    for (const int fd : fds_) ::close(fd);
  }
  void Feed() const { [[maybe_unused]] const ssize_t n = ::write(fds_[1], "x", 1); }
  int Descriptor() const override { return fds_[0]; }
  short Events() const override { return POLLIN; }
  void OnReady(short) override {
    char byte;
    if (::read(fds_[0], &byte, 1) == 1) ++ready;
  }
  void OnWake() override {
    ++wakes;
    if (leave_on_wake) Loop().Remove(leave_on_wake);
  }
  int ready = 0;
  int wakes = 0;
  EventSource* leave_on_wake = nullptr;

 private:
  int fds_[2] = {-1, -1};
};

class EventLoopTest : public ::testing::Test {
 protected:
  void TearDown() override {
    signals::Reset();
    Loop().Reset();
  }
};

// More than a server's default 64 callers and their listener: every one is watched.
TEST_F(EventLoopTest, EverySourceAddedIsWatched) {
  constexpr std::size_t kSources = 300;
  std::vector<std::unique_ptr<PipeSource>> sources;
  for (std::size_t i = 0; i < kSources; ++i) {
    sources.push_back(std::make_unique<PipeSource>());
    Loop().Add(sources.back().get());
  }
  for (const auto& source : sources) source->Feed();
  Loop().Poll();
  for (std::size_t i = 0; i < sources.size(); ++i) EXPECT_EQ(sources[i]->ready, 1) << "source " << i;
}

TEST_F(EventLoopTest, ASourceRemovedByAnotherOnWakeIsNotCalledAgain) {
  PipeSource first;
  PipeSource second;
  first.leave_on_wake = &second;  // as a server that reaps a door ends its caller's source
  Loop().Add(&first);
  Loop().Add(&second);
  signals::WakeDescriptor();
  signals::Wake();
  second.Feed();
  Loop().Poll();
  EXPECT_EQ(first.wakes, 1);
  EXPECT_EQ(second.wakes, 0);
  EXPECT_EQ(second.ready, 0);
}

// A source's call that waits would turn the loop inside its own turn.
class WaitingSource : public PipeSource {
 public:
  void OnReady(short revents) override {
    PipeSource::OnReady(revents);
    const std::uint64_t start = MonotonicMs();
    Loop().SleepUntil(start + 5000);
    waited_ms = MonotonicMs() - start;
    in_callback = Loop().InCallback();
  }
  std::uint64_t waited_ms = 0;
  bool in_callback = false;
};

TEST_F(EventLoopTest, AWaitFromInsideASourcesCallIsRefused) {
  WaitingSource source;
  Loop().Add(&source);
  source.Feed();
#ifdef NDEBUG
  Loop().Poll();
  EXPECT_EQ(source.ready, 1);
  EXPECT_TRUE(source.in_callback);
  EXPECT_LT(source.waited_ms, 1000u) << "the wait went on inside the turn";
  EXPECT_FALSE(Loop().InCallback());
#else
  EXPECT_DEATH(Loop().Poll(), "a wait entered from inside a source's call");
#endif
}

TEST_F(EventLoopTest, AnEndingSignalTakenLetsTheWaitsGoOnUntilTheNextOne) {
  signals::InstallProgramHandlers();
  for (const int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(signal_number);
    ::raise(signal_number);
    try {
      Loop().Poll();
      ADD_FAILURE() << "the loop went on after the signal";
    } catch (const ProgramExit& exit) {
      EXPECT_EQ(exit.code, 128 + signal_number);
      EXPECT_EQ(exit.signal, signal_number);
    }
    EXPECT_EQ(signals::TakeTermination(), signal_number);
    EXPECT_EQ(signals::PendingTermination(), 0);
    EXPECT_NO_THROW(Loop().Poll());
    // Untaken, the next signal would end this process at once.
  }
  EXPECT_EQ(signals::TakeTermination(), 0);
}

}  // namespace
}  // namespace platform
