// The console of a program that runs without a terminal (a door under a BBS,
// a program with its input piped): no screen to draw, real time, and keys
// only from standard input when that is a pipe or a file, decoded like a
// terminal's. Once no key can come, a wait for one ends the program as on
// Ctrl+Break instead of hanging.
#pragma once

#include <cstdint>
#include <optional>

#include "keyboard_source.h"
#include "real_time_backend.h"

namespace terminal {

class NoTerminalBackend : public RealTimeBackend {
 public:
  // key_fd: where keys come from, or -1 for none.
  explicit NoTerminalBackend(int key_fd);
  ~NoTerminalBackend() override;

  void Present(bool /*urgent*/) override {}
  bool WaitForInput(int timeout_ms) override;
  void Tone(int /*hertz*/) override {}
  void Bell() override {}
  void Restore() override;

 private:
  std::optional<KeyboardSource> keyboard_;
};

// Whether fd can give bytes to read (a pipe, a file, a socket, a device).
bool Readable(int fd);

}  // namespace terminal
