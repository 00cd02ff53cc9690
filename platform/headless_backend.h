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
  enum class WhenKeysRunDry {
    kThrow,  // tests: fail with KeyQueueDry
    kBreak,  // a program with no terminal: end as on Ctrl+Break
  };

  struct ToneEvent {
    std::uint64_t at_ms;
    int hertz;  // 0 = tone off; -1 = bell
  };

  // Only counted; inline, since the console presents after every byte.
  void Present(bool /*urgent*/) override { ++presents_; }
  bool WaitForInput(int timeout_ms) override;
  void Sleep(int milliseconds) override;
  std::uint64_t NowMilliseconds() override { return now_ms_; }
  void Tone(int hertz) override;
  void Bell() override;

  void Reset();
  void SetWhenKeysRunDry(WhenKeysRunDry policy) { dry_policy_ = policy; }
  const std::vector<ToneEvent>& Tones() const { return tones_; }
  std::uint64_t PresentCount() const { return presents_; }

 private:
  std::uint64_t now_ms_ = 0;
  std::uint64_t presents_ = 0;
  WhenKeysRunDry dry_policy_ = WhenKeysRunDry::kThrow;
  std::vector<ToneEvent> tones_;
};

// The headless back end, for tests, fuzzers, benchmarks and tools that run a
// program without a screen to install.
inline HeadlessBackend& Headless() {
  static HeadlessBackend headless;
  return headless;
}

}  // namespace console
