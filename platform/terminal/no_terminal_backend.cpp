#include "no_terminal_backend.h"

#include <fcntl.h>

#include "event_loop.h"

namespace terminal {

bool Readable(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  const int access = flags & O_ACCMODE;
  return access == O_RDONLY || access == O_RDWR;
}

NoTerminalBackend::NoTerminalBackend(int key_fd) : start_ms_(platform::MonotonicMs()) {
  if (key_fd >= 0) {
    keyboard_.emplace(key_fd);
    platform::Loop().Add(&*keyboard_);
  }
}

NoTerminalBackend::~NoTerminalBackend() { Restore(); }

void NoTerminalBackend::Restore() {
  if (keyboard_) platform::Loop().Remove(&*keyboard_);
}

std::uint64_t NoTerminalBackend::NowMilliseconds() { return platform::MonotonicMs() - start_ms_; }

bool NoTerminalBackend::WaitForInput(int timeout_ms) {
  if (timeout_ms == 0) {
    platform::Loop().Look();
    return keyboard_ && !keyboard_->ended();
  }
  if (!keyboard_ || keyboard_->ended()) {
    if (timeout_ms < 0) return false;  // no key can ever come
    Sleep(timeout_ms);
    return false;
  }
  const std::uint64_t before = keyboard_->keys_pushed();
  std::optional<std::uint64_t> deadline;
  if (timeout_ms > 0) deadline = platform::MonotonicMs() + static_cast<std::uint64_t>(timeout_ms);
  platform::Loop().WaitUntil([&] { return keyboard_->keys_pushed() != before || keyboard_->ended(); }, deadline);
  return keyboard_->keys_pushed() != before || !keyboard_->ended();
}

// A delay lasts as long as it says, also without a screen: a door waiting
// for the rest of a caller's cursor key must really wait for it.
void NoTerminalBackend::Sleep(int milliseconds) {
  if (milliseconds <= 0) return;
  platform::Loop().SleepUntil(platform::MonotonicMs() + static_cast<std::uint64_t>(milliseconds));
}

}  // namespace terminal
