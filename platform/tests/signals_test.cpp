#include "signals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "spawn_process.h"
#include "test_child.h"

namespace platform {
namespace {

// In a child of its own, started with SIGINT and SIGHUP ignored: whether
// each one, once raised, is noted as the ending signal (exit 1) or stays
// ignored (exit 0).
int EndingSeen(int signal_number, std::initializer_list<int> even_if_ignored) {
  const pid_t pid = ForkRunning([&] {
    ::signal(SIGINT, SIG_IGN);
    ::signal(SIGHUP, SIG_IGN);
    signals::InstallProgramHandlers(even_if_ignored);
    ::raise(signal_number);
    return signals::PendingTermination() == signal_number ? 1 : 0;
  });
  if (pid <= 0) return -1;
  return test_child::WaitOrKill(pid, std::chrono::seconds(30)).ExitCode();
}

TEST(ProgramHandlers, AnEndingSignalStartedIgnoredStaysIgnoredUnlessTakenEvenSo) {
  EXPECT_EQ(EndingSeen(SIGINT, {}), 0);
  EXPECT_EQ(EndingSeen(SIGINT, {SIGINT}), 1);
  EXPECT_EQ(EndingSeen(SIGHUP, {SIGINT}), 0) << "only the signals named are taken";
  EXPECT_EQ(EndingSeen(SIGHUP, {SIGTERM, SIGINT, SIGHUP}), 1);
}

// Restore steps that each leave their letter in a pipe, async-signal-safely.
int g_trace = -1;
void TraceLocal() { [[maybe_unused]] const ssize_t n = ::write(g_trace, "L", 1); }
void TraceCaller() { [[maybe_unused]] const ssize_t n = ::write(g_trace, "C", 1); }
void TraceChildren() { [[maybe_unused]] const ssize_t n = ::write(g_trace, "K", 1); }

struct WayOut {
  const char* name;
  int signal_number;              // what the child ends by
  bool second_before_next_wait;  // a second ending signal before it unwound
  bool unwinds;                   // it unwinds and calls EndBySignal
};

TEST(ProgramHandlers, EveryWayOutRunsTheRestoreStepsOnceInTheirOrderThenEndsByTheSignal) {
  const WayOut ways[] = {
      {"an ending signal, acted on at the next wait", SIGTERM, false, true},
      {"a second ending signal before that wait", SIGHUP, true, false},
      {"a broken pipe", SIGPIPE, false, false},
  };
  for (const WayOut& way : ways) {
    int trace[2];
    ASSERT_EQ(::pipe2(trace, O_CLOEXEC), 0);
    const pid_t pid = ForkRunning([&] {
      g_trace = trace[1];
      // Registered out of their order: they run in the order of Step.
      signals::SetRestoreStep(signals::Step::kChildren, {TraceChildren, nullptr});
      signals::SetRestoreStep(signals::Step::kLocalTerminal, {TraceLocal, nullptr});
      signals::SetRestoreStep(signals::Step::kCallerTerminal, {TraceCaller, nullptr});
      signals::InstallProgramHandlers();
      ::raise(way.signal_number);
      if (way.second_before_next_wait) ::raise(way.signal_number);
      if (way.unwinds && signals::PendingTermination() == way.signal_number) signals::EndBySignal(way.signal_number);
      return 3;  // still running: the signal did not end it
    });
    ASSERT_GT(pid, 0);
    ::close(trace[1]);
    const test_child::Ended ended = test_child::WaitOrKill(pid, std::chrono::seconds(30));
    std::string steps;
    char buffer[16];
    for (ssize_t n; (n = ::read(trace[0], buffer, sizeof buffer)) > 0;) steps.append(buffer, static_cast<std::size_t>(n));
    ::close(trace[0]);
    EXPECT_TRUE(WIFSIGNALED(ended.status) && WTERMSIG(ended.status) == way.signal_number)
        << way.name << ": exit code " << ended.ExitCode();
    EXPECT_EQ(steps, "LCK") << way.name;
  }
}

int g_own_handler_calls = 0;
void OwnHandler(int) { ++g_own_handler_calls; }

bool HandlerIs(int signal_number, void (*handler)(int)) {
  struct sigaction now{};
  ::sigaction(signal_number, nullptr, &now);
  return !(now.sa_flags & SA_SIGINFO) && now.sa_handler == handler;
}

// In a child: the program's own handlers, on an ending signal and on one the
// dispatcher is not asked to watch, before, while and after the dispatcher
// has its handlers.
TEST(ProgramHandlers, TheProgramsOwnHandlersAreLeftAloneOrPutBackWhenTheDispatcherIsReset) {
  const pid_t pid = ForkRunning([] {
    ::signal(SIGTERM, OwnHandler);
    ::signal(SIGWINCH, OwnHandler);
    ::signal(SIGCHLD, OwnHandler);
    signals::InstallProgramHandlers();
    if (HandlerIs(SIGTERM, OwnHandler)) return 10;  // the dispatcher must own the ending signals
    if (!HandlerIs(SIGWINCH, OwnHandler) || !HandlerIs(SIGCHLD, OwnHandler)) return 11;  // not asked to watch them
    ::raise(SIGWINCH);
    if (g_own_handler_calls != 1 || signals::TakeWindowChanged()) return 12;
    signals::WatchWindow();
    signals::WatchChildren();
    signals::Reset();
    for (const int signal_number : {SIGTERM, SIGWINCH, SIGCHLD})
      if (!HandlerIs(signal_number, OwnHandler)) return 20 + signal_number % 10;
    ::raise(SIGTERM);
    if (g_own_handler_calls != 2 || signals::PendingTermination() != 0) return 13;
    return 0;
  });
  ASSERT_GT(pid, 0);
  EXPECT_EQ(test_child::WaitOrKill(pid, std::chrono::seconds(30)).ExitCode(), 0)
      << "10: ending signal not taken; 11: an unwatched one taken; 12: its own did not run; 13: ours after Reset; "
         "2x: not put back";
}

}  // namespace
}  // namespace platform
