// The back end with no screen: tests read every cell, the cursor, the shape
// and the DAC directly, queue keys with console::PushKey, and let delays run
// on a virtual clock, so a whole program run takes milliseconds.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "console_backend.h"

namespace console {

// Thrown when a test's program asks for a key that the test never queued.
struct KeyQueueDry : std::runtime_error {
  KeyQueueDry() : std::runtime_error("the program waits for a key, but the test queued no more keys") {}
};

class HeadlessBackend : public Backend {
 public:
  struct ToneEvent {
    std::uint64_t at_ms;
    int hertz;  // 0 = tone off; -1 = bell
  };

  // Nothing to show; inline, since the console presents after every byte.
  void Present(bool /*urgent*/) override {}
  bool WaitForInput(int timeout_ms) override;
  void Sleep(int milliseconds) override;
  std::uint64_t NowMilliseconds() override { return now_ms_; }
  void Tone(int hertz) override;
  void Bell() override;

  void Reset();
  const std::vector<ToneEvent>& Tones() const { return tones_; }

 private:
  std::uint64_t now_ms_ = 0;
  std::vector<ToneEvent> tones_;
};

// The headless back end, for tests, fuzzers, benchmarks and tools that run a
// program without a screen to install.
inline HeadlessBackend& Headless() {
  static HeadlessBackend headless;
  return headless;
}

}  // namespace console
