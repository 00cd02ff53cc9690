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

NoTerminalBackend::NoTerminalBackend(int key_fd) {
  if (key_fd >= 0) {
    keyboard_.emplace(key_fd);
    platform::Loop().Add(&*keyboard_);
  }
}

NoTerminalBackend::~NoTerminalBackend() { Restore(); }

void NoTerminalBackend::Restore() {
  if (keyboard_) platform::Loop().Remove(&*keyboard_);
}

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
  return keyboard_->WaitForKey(timeout_ms);
}

}  // namespace terminal
