// The loop with many sources at once, sources that join and leave while
// others are called, the deadlines of several sources, and signals that come
// while it waits.
#include "event_loop.h"

#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "program.h"
#include "signals.h"
#include "test_child.h"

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
    if (on_ready) on_ready();
  }
  std::function<void()> on_ready;
  void OnWake() override {
    ++wakes;
    if (leave_on_wake) Loop().Remove(leave_on_wake);
  }
  std::optional<std::uint64_t> Deadline() const override { return deadline; }
  void OnDeadline(std::uint64_t now_ms) override {
    deadline_calls.push_back(now_ms);
    if (on_deadline) on_deadline(now_ms);
  }
  void Settle() override {
    if (on_settle) on_settle();
  }
  int ready = 0;
  int wakes = 0;
  EventSource* leave_on_wake = nullptr;
  std::optional<std::uint64_t> deadline;
  std::vector<std::uint64_t> deadline_calls;  // the `now` of each OnDeadline
  std::function<void(std::uint64_t)> on_deadline;
  std::function<void()> on_settle;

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

// Generous for a loaded machine, and far below the waits the faults would give.
constexpr std::uint64_t kPromptlyMs = 2000;
constexpr std::uint64_t kLongMs = 10000;

TEST_F(EventLoopTest, AWaitWakesAtTheNearestOfSeveralDeadlines) {
  PipeSource later, nearest, none;
  const std::uint64_t start = MonotonicMs();
  later.deadline = start + kLongMs;
  nearest.deadline = start + 50;
  nearest.on_deadline = [&](std::uint64_t) { nearest.deadline.reset(); };
  for (PipeSource* source : {&later, &nearest, &none}) Loop().Add(source);
  const std::uint64_t sleeps = Loop().Sleeps();
  Loop().WaitForActivity();
  const std::uint64_t woke = MonotonicMs();
  ASSERT_EQ(nearest.deadline_calls.size(), 1u);
  EXPECT_GE(nearest.deadline_calls[0], start + 50) << "called before its deadline";
  EXPECT_LT(woke - start, kPromptlyMs) << "slept past the nearest deadline";
  EXPECT_TRUE(later.deadline_calls.empty());
  EXPECT_EQ(Loop().Sleeps() - sleeps, 1u) << "one sleep, straight to the deadline";
}

TEST_F(EventLoopTest, ADeadlineAlreadyPastIsCalledWithoutSleeping) {
  PipeSource past;
  past.deadline = MonotonicMs() - 100;
  past.on_deadline = [&](std::uint64_t) { past.deadline.reset(); };
  Loop().Add(&past);
  const std::uint64_t sleeps = Loop().Sleeps();
  Loop().WaitForActivity(MonotonicMs() + kLongMs);
  EXPECT_EQ(past.deadline_calls.size(), 1u);
  EXPECT_EQ(Loop().Sleeps(), sleeps);
}

// A source whose deadline moves on after each call (a frame due every 20 ms),
// and one whose deadline another source brings forward from its call: each
// turn asks for the deadlines anew.
TEST_F(EventLoopTest, ADeadlineThatMovesIsFollowed) {
  PipeSource ticking;
  ticking.deadline = MonotonicMs() + 20;
  ticking.on_deadline = [&](std::uint64_t now) { ticking.deadline = now + 20; };
  Loop().Add(&ticking);
  const std::uint64_t end = MonotonicMs() + 200;
  Loop().SleepUntil(end);
  EXPECT_GE(ticking.deadline_calls.size(), 2u);
  for (std::size_t i = 1; i < ticking.deadline_calls.size(); ++i)
    EXPECT_GE(ticking.deadline_calls[i], ticking.deadline_calls[i - 1] + 20) << "call " << i << " came early";
  Loop().Remove(&ticking);

  PipeSource trigger, timer;
  trigger.on_ready = [&] { timer.deadline = MonotonicMs() + 20; };
  Loop().Add(&trigger);
  Loop().Add(&timer);
  trigger.Feed();
  const std::uint64_t start = MonotonicMs();
  EXPECT_TRUE(Loop().WaitUntil([&] { return !timer.deadline_calls.empty(); }, start + kLongMs));
  EXPECT_LT(MonotonicMs() - start, kPromptlyMs) << "slept past the deadline brought forward";
}

// A source brought in from inside another's call is watched from the next
// poll on: joining during Settle, in the very poll of that turn.
TEST_F(EventLoopTest, ASourceAddedFromInsideACallIsWatched) {
  for (const bool from_settle : {true, false}) {
    SCOPED_TRACE(from_settle ? "added in Settle" : "added in OnReady");
    PipeSource host;
    PipeSource joining;
    joining.Feed();
    const auto join = [&] { Loop().Add(&joining); };
    (from_settle ? host.on_settle : host.on_ready) = join;
    if (!from_settle) host.Feed();
    Loop().Add(&host);
    const std::uint64_t start = MonotonicMs();
    EXPECT_TRUE(Loop().WaitUntil([&] { return joining.ready == 1; }, start + kLongMs));
    EXPECT_LT(MonotonicMs() - start, kPromptlyMs) << "the new source's byte waited for the deadline";
    host.on_settle = nullptr;
    host.on_ready = nullptr;
  }
}

// Removed (and gone, as a server's caller that a door's end takes with it)
// from inside another source's call: never called or asked again.
TEST_F(EventLoopTest, ASourceRemovedFromInsideACallIsNotCalledAgain) {
  for (const int phase : {0, 1, 2}) {
    SCOPED_TRACE(phase == 0 ? "removed in Settle" : phase == 1 ? "removed in OnReady" : "removed in OnDeadline");
    PipeSource host;
    auto leaving = std::make_unique<PipeSource>();
    if (phase != 2) leaving->Feed();  // its readiness comes before any deadline
    leaving->deadline = MonotonicMs() - 1;
    PipeSource* const seen = leaving.get();
    int ready_after = -1;
    std::size_t deadlines_after = 0;
    const auto leave = [&] {
      if (!leaving) return;
      ready_after = leaving->ready;
      deadlines_after = leaving->deadline_calls.size();
      leaving.reset();  // its destructor removes it from the loop
    };
    if (phase == 0) {
      host.on_settle = leave;
    } else if (phase == 1) {
      host.on_ready = leave;
      host.Feed();
    } else {
      host.deadline = MonotonicMs() - 1;
      host.on_deadline = [&](std::uint64_t) { leave(); };
    }
    Loop().Add(&host);  // before the other: its call comes first
    Loop().Add(seen);
    Loop().Poll();
    Loop().Poll();
    EXPECT_EQ(leaving, nullptr) << "the host's call did not run";
    EXPECT_EQ(ready_after, 0);
    EXPECT_EQ(deadlines_after, 0u);
  }
}

// Sends `signal_number` to this process after `delay_ms`, from a child.
pid_t SignalLater(int signal_number, long delay_ms) {
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child == 0) {
    const timespec delay{delay_ms / 1000, (delay_ms % 1000) * 1000000};
    ::nanosleep(&delay, nullptr);
    ::kill(parent, signal_number);
    ::_exit(0);
  }
  return child;
}

TEST_F(EventLoopTest, ASignalDuringAWaitWakesTheSourcesAndEndsTheWait) {
  signals::WatchWindow();
  PipeSource source;
  Loop().Add(&source);
  const pid_t child = SignalLater(SIGWINCH, 50);
  ASSERT_GT(child, 0);
  const std::uint64_t start = MonotonicMs();
  const bool done = Loop().WaitUntil([&] { return source.wakes > 0; }, start + kLongMs);
  const std::uint64_t waited = MonotonicMs() - start;
  EXPECT_TRUE(test_child::WaitOrKill(child, std::chrono::seconds(10)).Exited(0));
  EXPECT_TRUE(done);
  EXPECT_LT(waited, kPromptlyMs);
  EXPECT_TRUE(signals::TakeWindowChanged());
}

// An ending signal in the middle of a sleep ends the program from there, as
// its handlers say: unless it was started with the signal ignored, and then
// the sleep goes on to its end, but where the program takes it even so.
TEST_F(EventLoopTest, AnEndingSignalDuringAWaitEndsItAsTheHandlersSay) {
  struct Case {
    bool started_ignored;
    bool taken_even_if_ignored;
    bool ends;
  };
  for (const Case c : {Case{false, false, true}, Case{true, false, false}, Case{true, true, true}}) {
    SCOPED_TRACE(::testing::Message() << "ignored " << c.started_ignored << ", even so " << c.taken_even_if_ignored);
    if (c.started_ignored) ::signal(SIGHUP, SIG_IGN);
    if (c.taken_even_if_ignored) {
      signals::InstallProgramHandlers({SIGHUP});
    } else {
      signals::InstallProgramHandlers();
    }
    const pid_t child = SignalLater(SIGHUP, 50);
    ASSERT_GT(child, 0);
    const std::uint64_t start = MonotonicMs();
    const std::uint64_t sleep_ms = c.ends ? kLongMs : 300;
    int ended_by = 0;
    try {
      Loop().SleepUntil(start + sleep_ms);
    } catch (const ProgramExit& exit) {
      ended_by = exit.signal;
      EXPECT_EQ(exit.code, 128 + SIGHUP);
    }
    const std::uint64_t waited = MonotonicMs() - start;
    EXPECT_TRUE(test_child::WaitOrKill(child, std::chrono::seconds(10)).Exited(0));
    if (c.ends) {
      EXPECT_EQ(ended_by, SIGHUP);
      EXPECT_LT(waited, kPromptlyMs);
      EXPECT_EQ(signals::TakeTermination(), SIGHUP);
    } else {
      EXPECT_EQ(ended_by, 0);
      EXPECT_GE(waited, sleep_ms);
      EXPECT_EQ(signals::PendingTermination(), 0);
    }
    signals::Reset();
    ::signal(SIGHUP, SIG_DFL);
  }
}

}  // namespace
}  // namespace platform
