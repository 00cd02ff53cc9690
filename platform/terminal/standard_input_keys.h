// A program without a terminal runs on the headless console; when its
// standard input is a pipe or a file, the bytes there are its keys, decoded
// like a terminal's. Once they are used up, a wait for a key ends the program
// as on Ctrl+Break instead of hanging.
#pragma once

#include <cstdint>
#include <vector>

#include "console_backend.h"
#include "key_decoder.h"

namespace terminal {

class StandardInputKeys : public console::Backend {
 public:
  explicit StandardInputKeys(int fd) : fd_(fd) {}

  void Present(bool urgent) override;
  bool WaitForInput(int timeout_ms) override;
  void Sleep(int milliseconds) override;
  std::uint64_t NowMilliseconds() override;
  void Tone(int hertz) override;
  void Bell() override;

 private:
  int fd_;
  bool ended_ = false;
  KeyDecoder decoder_;
  std::vector<KeyEvent> keys_;
};

// Whether fd can give bytes to read (a pipe, a file, a socket, a device).
bool Readable(int fd);

}  // namespace terminal
