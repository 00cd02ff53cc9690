#include "terminal_state.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "signals.h"

namespace terminal {
namespace {

constexpr std::size_t kLeaveCapacity = 128;

struct LeaveBuffer {
  char bytes[kLeaveCapacity];
  std::size_t size;
};

// Everything the restore steps touch lives here; only plain data.
struct State {
  int fd = -1;
  int out_fd = -1;
  termios saved{};
  termios raw{};
  volatile sig_atomic_t in_raw_mode = 0;
  volatile sig_atomic_t wanted_raw = 0;  // raw mode is ours, not handed to a child
  volatile sig_atomic_t installed = 0;
  // Two buffers, so a handler never sees one half rewritten.
  LeaveBuffer leave[2]{};
  volatile sig_atomic_t leave_current = 0;
  volatile sig_atomic_t redraw = 0;
  volatile sig_atomic_t output_cut = 0;
};
State state;
bool exit_hook_registered = false;

bool WriteAllRaw(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      // The terminal is written non-blocking: wait for room, a while.
      pollfd room{fd, POLLOUT, 0};
      if ((errno == EAGAIN || errno == EWOULDBLOCK) && ::poll(&room, 1, 1000) > 0) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void LeaveWith(const char* bytes, std::size_t size) {
  if (!state.in_raw_mode) return;
  state.in_raw_mode = 0;
  const int saved_errno = errno;
  static constexpr char kCancel = 0x18;
  const bool room = !state.output_cut || WriteAllRaw(state.out_fd, &kCancel, 1);
  state.output_cut = 0;
  if (room) WriteAllRaw(state.out_fd, bytes, size);
  ::tcsetattr(state.fd, TCSANOW, &state.saved);
  errno = saved_errno;
}

void LeaveWithCurrentBytes() {
  const LeaveBuffer& buffer = state.leave[state.leave_current];
  LeaveWith(buffer.bytes, buffer.size);
}

// After a stop, or a continue we did not see coming (the shell may have put
// its own settings back): raw mode again and the screen drawn anew.
void Resume() {
  if (!state.installed || !state.wanted_raw) return;
  const int saved_errno = errno;
  ::tcsetattr(state.fd, TCSANOW, &state.raw);
  state.in_raw_mode = 1;
  state.redraw = 1;
  platform::signals::Wake();
  errno = saved_errno;
}

void OnExit() { LeaveWithCurrentBytes(); }

}  // namespace

bool BeginRawMode(int fd, int out_fd) {
  termios saved{};
  if (::tcgetattr(fd, &saved) != 0) return false;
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
  state.redraw = 0;
  state.output_cut = 0;
  platform::signals::WatchWindow();
  state.installed = 1;
  platform::signals::SetRestoreStep(platform::signals::Step::kLocalTerminal, {LeaveWithCurrentBytes, Resume});
  if (!exit_hook_registered) {
    std::atexit(OnExit);
    exit_hook_registered = true;
  }

  if (::tcsetattr(fd, TCSANOW, &raw) != 0) {
    EndRawMode();
    return false;
  }
  state.in_raw_mode = 1;
  state.wanted_raw = 1;
  return true;
}

void SetOutputCut(bool cut) { state.output_cut = cut ? 1 : 0; }

void SetLeaveBytes(std::string_view bytes) {
  const sig_atomic_t next = 1 - state.leave_current;
  const std::size_t size = bytes.size() < kLeaveCapacity ? bytes.size() : kLeaveCapacity;
  std::memcpy(state.leave[next].bytes, bytes.data(), size);
  state.leave[next].size = size;
  state.leave_current = next;
}

void LeaveRawMode() {
  state.wanted_raw = 0;
  LeaveWithCurrentBytes();
}

void LeaveRawMode(std::string_view bytes) {
  state.wanted_raw = 0;
  LeaveWith(bytes.data(), bytes.size());
}

void ReenterRawMode() {
  if (!state.installed) return;
  state.wanted_raw = 1;
  if (!state.in_raw_mode) Resume();
}

void EndRawMode() {
  state.wanted_raw = 0;
  LeaveWithCurrentBytes();
  if (!state.installed) return;
  platform::signals::ClearRestoreStep(platform::signals::Step::kLocalTerminal);
  state.installed = 0;
  state.fd = state.out_fd = -1;
}

bool TakeResize() { return platform::signals::TakeWindowChanged(); }

bool TakeRedraw() {
  if (!state.redraw) return false;
  state.redraw = 0;
  return true;
}

}  // namespace terminal
