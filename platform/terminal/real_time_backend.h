// What the two back ends of real time share, with or without a terminal: the
// clock counted from the back end's start, and a delay that lasts as long as
// it says, spent in the event loop (keys typed meanwhile are decoded and kept
// for later; a caller's bytes are taken as they come).
#pragma once

#include <cstdint>

#include "console_backend.h"
#include "event_loop.h"

namespace terminal {

class RealTimeBackend : public console::Backend {
 public:
  void Sleep(int milliseconds) final;
  std::uint64_t NowMilliseconds() final { return platform::MonotonicMs() - start_ms_; }

 private:
  std::uint64_t start_ms_ = platform::MonotonicMs();
};

}  // namespace terminal
