#include "signals.h"

#include <gtest/gtest.h>
#include <signal.h>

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

}  // namespace
}  // namespace platform
