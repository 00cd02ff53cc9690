#include "signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace platform::signals {
namespace {

constexpr std::array<int, 4> kEndingSignals = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr std::array<int, 6> kFatalSignals = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGPIPE};
constexpr int kStepCount = static_cast<int>(Step::kCount);

// Everything the handlers touch: plain data only.
struct State {
  RestoreStep steps[kStepCount]{};
  volatile sig_atomic_t pending = 0;
  volatile sig_atomic_t window_changed = 0;
  int wake[2] = {-1, -1};
  struct sigaction previous_ending[kEndingSignals.size()]{};
  struct sigaction previous_fatal[kFatalSignals.size()]{};
  struct sigaction previous_stop{}, previous_continue{}, previous_child{}, previous_window{};
  bool program_handlers = false;
  bool child_handler = false;
  bool window_handler = false;
};
State state;

void Install(int signal_number, void (*handler)(int), struct sigaction* previous, int flags = SA_RESTART) {
  struct sigaction action{};
  action.sa_handler = handler;
  sigfillset(&action.sa_mask);  // no handler of ours runs inside another
  action.sa_flags = flags;
  ::sigaction(signal_number, &action, previous);
}

// Installs `handler` unless the program was started with the signal ignored
// (and `even_if_ignored` is false).
void InstallUnlessIgnored(int signal_number, void (*handler)(int), struct sigaction* previous,
                          bool even_if_ignored = false) {
  ::sigaction(signal_number, nullptr, previous);
  if (!even_if_ignored && !(previous->sa_flags & SA_SIGINFO) && previous->sa_handler == SIG_IGN) return;
  Install(signal_number, handler, nullptr);
}

[[noreturn]] void DefaultAction(int signal_number) {
  struct sigaction action{};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal_number, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal_number);
  ::_exit(128 + signal_number);  // a signal whose default is to go on
}

template <std::size_t N>
std::size_t IndexOf(const std::array<int, N>& signals, int signal_number) {
  for (std::size_t i = 0; i < N; ++i)
    if (signals[i] == signal_number) return i;
  return 0;
}

void OnEndingSignal(int signal_number) {
  const int saved_errno = errno;
  if (state.pending != 0) {
    // The program did not get to its next wait since the first: now.
    RunRestoreSteps();
    DefaultAction(signal_number);
  }
  state.pending = signal_number;
  Wake();
  errno = saved_errno;
}

// The restore steps first, then what the signal did before we came: the
// default action, or the handler that was there (the sanitizer's report). A
// fault raised again on return repeats and meets that action.
void OnFatalSignal(int signal_number) {
  RunRestoreSteps();
  ::sigaction(signal_number, &state.previous_fatal[IndexOf(kFatalSignals, signal_number)], nullptr);
  ::raise(signal_number);
}

void Resume() {
  for (int i = kStepCount - 1; i >= 0; --i)
    if (state.steps[i].resume) state.steps[i].resume();
}

void OnStop(int) {
  const int saved_errno = errno;
  for (const RestoreStep& step : state.steps)
    if (step.resume && step.restore) step.restore();
  struct sigaction ours{};
  struct sigaction default_action{};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  ::sigaction(SIGTSTP, &default_action, &ours);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  ::raise(SIGTSTP);  // stopped here until SIGCONT
  ::sigprocmask(SIG_BLOCK, &stop, nullptr);
  ::sigaction(SIGTSTP, &ours, nullptr);
  Resume();
  errno = saved_errno;
}

// After a stop we did not see coming (SIGSTOP) the shell may have put its own
// settings back.
void OnContinue(int) {
  const int saved_errno = errno;
  Resume();
  errno = saved_errno;
}

void OnChild(int) {
  const int saved_errno = errno;
  Wake();
  errno = saved_errno;
}

void OnWindow(int) {
  const int saved_errno = errno;
  state.window_changed = 1;
  Wake();
  errno = saved_errno;
}

}  // namespace

void SetRestoreStep(Step step, RestoreStep functions) {
  sigset_t all, previous;
  sigfillset(&all);
  ::sigprocmask(SIG_SETMASK, &all, &previous);
  state.steps[static_cast<int>(step)] = functions;
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void ClearRestoreStep(Step step) { SetRestoreStep(step, RestoreStep{}); }

void RunRestoreSteps() {
  const int saved_errno = errno;
  for (const RestoreStep& step : state.steps)
    if (step.restore) step.restore();
  errno = saved_errno;
}

void InstallProgramHandlers(std::initializer_list<int> ending_even_if_ignored) {
  if (state.program_handlers) return;
  state.program_handlers = true;
  WakeDescriptor();
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    const bool even_if_ignored = std::find(ending_even_if_ignored.begin(), ending_even_if_ignored.end(),
                                           kEndingSignals[i]) != ending_even_if_ignored.end();
    InstallUnlessIgnored(kEndingSignals[i], OnEndingSignal, &state.previous_ending[i], even_if_ignored);
  }
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i)
    InstallUnlessIgnored(kFatalSignals[i], OnFatalSignal, &state.previous_fatal[i]);
  Install(SIGTSTP, OnStop, &state.previous_stop);
  Install(SIGCONT, OnContinue, &state.previous_continue);
}

void WatchChildren() {
  if (state.child_handler) return;
  state.child_handler = true;
  WakeDescriptor();
  Install(SIGCHLD, OnChild, &state.previous_child, SA_RESTART | SA_NOCLDSTOP);
}

void WatchWindow() {
  if (state.window_handler) return;
  state.window_handler = true;
  WakeDescriptor();
  Install(SIGWINCH, OnWindow, &state.previous_window);
}

int PendingTermination() { return state.pending; }

int TakeTermination() {
  sigset_t ending, previous;
  sigemptyset(&ending);
  for (const int signal_number : kEndingSignals) sigaddset(&ending, signal_number);
  ::sigprocmask(SIG_BLOCK, &ending, &previous);
  const int taken = state.pending;
  state.pending = 0;
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
  return taken;
}

bool TakeWindowChanged() {
  if (!state.window_changed) return false;
  state.window_changed = 0;
  return true;
}

// Never one of the standard descriptors, even when the program was started
// with one of them closed: they keep their meaning (input, output, errors).
int WakeDescriptor() {
  if (state.wake[0] >= 0) return state.wake[0];
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
  for (int i = 0; i < 2; ++i) {
    state.wake[i] = fds[i] > 2 ? fds[i] : ::fcntl(fds[i], F_DUPFD_CLOEXEC, 3);
    if (state.wake[i] != fds[i]) ::close(fds[i]);
  }
  return state.wake[0];
}

void Wake() {
  if (state.wake[1] < 0) return;
  const char byte = 1;
  [[maybe_unused]] ssize_t n = ::write(state.wake[1], &byte, 1);
}

void DrainWake() {
  char buffer[64];
  while (state.wake[0] >= 0 && ::read(state.wake[0], buffer, sizeof buffer) > 0) {
  }
}

void EndBySignal(int signal_number) {
  RunRestoreSteps();
  DefaultAction(signal_number);
}

void Reset() {
  if (state.program_handlers) {
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i)
      ::sigaction(kEndingSignals[i], &state.previous_ending[i], nullptr);
    for (std::size_t i = 0; i < kFatalSignals.size(); ++i)
      ::sigaction(kFatalSignals[i], &state.previous_fatal[i], nullptr);
    ::sigaction(SIGTSTP, &state.previous_stop, nullptr);
    ::sigaction(SIGCONT, &state.previous_continue, nullptr);
  }
  if (state.child_handler) ::sigaction(SIGCHLD, &state.previous_child, nullptr);
  if (state.window_handler) ::sigaction(SIGWINCH, &state.previous_window, nullptr);
  for (int& fd : state.wake) {
    if (fd >= 0) ::close(fd);
  }
  const RestoreStep none{};
  for (RestoreStep& step : state.steps) step = none;
  state.pending = 0;
  state.window_changed = 0;
  state.wake[0] = state.wake[1] = -1;
  state.program_handlers = state.child_handler = state.window_handler = false;
}

}  // namespace platform::signals
