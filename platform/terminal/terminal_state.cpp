#include "terminal_state.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace terminal {
namespace {

constexpr std::array<int, 10> kFatalSignals = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV,
                                               SIGABRT, SIGBUS, SIGFPE, SIGILL,  SIGPIPE};
constexpr std::size_t kLeaveCapacity = 128;

struct LeaveBuffer {
  char bytes[kLeaveCapacity];
  std::size_t size;
};

// Everything the signal handlers touch lives here; only plain data.
struct State {
  int fd = -1;
  int out_fd = -1;
  termios saved{};
  termios raw{};
  volatile sig_atomic_t in_raw_mode = 0;
  volatile sig_atomic_t installed = 0;
  // Two buffers, so a handler never sees one half rewritten.
  LeaveBuffer leave[2]{};
  volatile sig_atomic_t leave_current = 0;
  int wake[2] = {-1, -1};
  volatile sig_atomic_t resized = 0;
  volatile sig_atomic_t redraw = 0;
  struct sigaction previous_fatal[kFatalSignals.size()]{};
  struct sigaction previous_stop{}, previous_continue{}, previous_winch{};
};
State state;
bool exit_hook_registered = false;

bool WriteAllRaw(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Someone else made the terminal non-blocking: wait for room, a while.
      pollfd room{fd, POLLOUT, 0};
      if ((errno == EAGAIN || errno == EWOULDBLOCK) && ::poll(&room, 1, 1000) > 0) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void Wake() {
  if (state.wake[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(state.wake[1], &byte, 1);
  }
}

void LeaveWith(const char* bytes, std::size_t size) {
  if (!state.in_raw_mode) return;
  state.in_raw_mode = 0;
  const int saved_errno = errno;
  WriteAllRaw(state.out_fd, bytes, size);
  ::tcsetattr(state.fd, TCSANOW, &state.saved);
  errno = saved_errno;
}

void LeaveWithCurrentBytes() {
  const LeaveBuffer& buffer = state.leave[state.leave_current];
  LeaveWith(buffer.bytes, buffer.size);
}

void Enter() {
  if (state.in_raw_mode) return;
  const int saved_errno = errno;
  ::tcsetattr(state.fd, TCSANOW, &state.raw);
  state.in_raw_mode = 1;
  state.redraw = 1;
  Wake();
  errno = saved_errno;
}

std::size_t FatalIndex(int signal_number) {
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i)
    if (kFatalSignals[i] == signal_number) return i;
  return 0;
}

// The terminal first, then the signal does what it did before we came: the
// default action, or the handler that was there (the sanitizer's report). A
// fault raised again on return repeats and meets that action.
void OnFatalSignal(int signal_number) {
  LeaveWithCurrentBytes();
  ::sigaction(signal_number, &state.previous_fatal[FatalIndex(signal_number)], nullptr);
  ::raise(signal_number);
}

void OnStop(int) {
  const int saved_errno = errno;
  const bool was_raw = state.in_raw_mode;
  LeaveWithCurrentBytes();
  struct sigaction default_action{};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  struct sigaction ours{};
  ::sigaction(SIGTSTP, &default_action, &ours);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  ::raise(SIGTSTP);  // stopped here until SIGCONT
  ::sigaction(SIGTSTP, &ours, nullptr);
  if (was_raw) Enter();
  errno = saved_errno;
}

// After a stop we did not see coming (SIGSTOP) the shell may have put its own
// settings back.
void OnContinue(int) {
  const int saved_errno = errno;
  if (state.in_raw_mode) {
    ::tcsetattr(state.fd, TCSANOW, &state.raw);
    state.redraw = 1;
    Wake();
  }
  errno = saved_errno;
}

void OnResize(int) {
  const int saved_errno = errno;
  state.resized = 1;
  Wake();
  errno = saved_errno;
}

void OnExit() { LeaveWithCurrentBytes(); }

void Install(int signal_number, void (*handler)(int), struct sigaction* previous) {
  struct sigaction action{};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // Everything that touches the terminal state waits while one handler runs.
  sigaddset(&action.sa_mask, SIGTSTP);
  sigaddset(&action.sa_mask, SIGCONT);
  sigaddset(&action.sa_mask, SIGWINCH);
  action.sa_flags = SA_RESTART;
  ::sigaction(signal_number, &action, previous);
}

}  // namespace

bool BeginRawMode(int fd, int out_fd) {
  termios saved{};
  if (::tcgetattr(fd, &saved) != 0) return false;
  if (::pipe2(state.wake, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  state.fd = fd;
  state.out_fd = out_fd;
  state.saved = saved;
  termios raw = saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  state.raw = raw;
  state.leave[0].size = state.leave[1].size = 0;
  state.leave_current = 0;
  state.resized = 0;
  state.redraw = 0;

  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
    // A signal the program was started with ignored stays ignored.
    struct sigaction current{};
    ::sigaction(kFatalSignals[i], nullptr, &current);
    state.previous_fatal[i] = current;
    if (current.sa_handler != SIG_IGN) Install(kFatalSignals[i], OnFatalSignal, nullptr);
  }
  Install(SIGTSTP, OnStop, &state.previous_stop);
  Install(SIGCONT, OnContinue, &state.previous_continue);
  Install(SIGWINCH, OnResize, &state.previous_winch);
  state.installed = 1;
  if (!exit_hook_registered) {
    std::atexit(OnExit);
    exit_hook_registered = true;
  }

  if (::tcsetattr(fd, TCSANOW, &raw) != 0) {
    EndRawMode();
    return false;
  }
  state.in_raw_mode = 1;
  return true;
}

void SetLeaveBytes(std::string_view bytes) {
  const sig_atomic_t next = 1 - state.leave_current;
  const std::size_t size = bytes.size() < kLeaveCapacity ? bytes.size() : kLeaveCapacity;
  std::memcpy(state.leave[next].bytes, bytes.data(), size);
  state.leave[next].size = size;
  state.leave_current = next;
}

void LeaveRawMode() { LeaveWithCurrentBytes(); }
void LeaveRawMode(std::string_view bytes) { LeaveWith(bytes.data(), bytes.size()); }

void ReenterRawMode() {
  if (state.installed) Enter();
}

void EndRawMode() {
  LeaveWithCurrentBytes();
  if (!state.installed) return;
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i)
    ::sigaction(kFatalSignals[i], &state.previous_fatal[i], nullptr);
  ::sigaction(SIGTSTP, &state.previous_stop, nullptr);
  ::sigaction(SIGCONT, &state.previous_continue, nullptr);
  ::sigaction(SIGWINCH, &state.previous_winch, nullptr);
  state.installed = 0;
  for (int& fd : state.wake) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  state.fd = state.out_fd = -1;
}

bool InRawMode() { return state.in_raw_mode != 0; }

int WakeDescriptor() { return state.wake[0]; }

void DrainWake() {
  char buffer[64];
  while (state.wake[0] >= 0 && ::read(state.wake[0], buffer, sizeof buffer) > 0) {
  }
}

bool TakeResize() {
  if (!state.resized) return false;
  state.resized = 0;
  return true;
}

bool TakeRedraw() {
  if (!state.redraw) return false;
  state.redraw = 0;
  return true;
}

bool WriteAll(int fd, std::string_view bytes) { return WriteAllRaw(fd, bytes.data(), bytes.size()); }

}  // namespace terminal
