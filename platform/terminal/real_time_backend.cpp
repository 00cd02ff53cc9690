#include "real_time_backend.h"

namespace terminal {

// Also without a screen: a door waiting for the rest of a caller's cursor key
// must really wait for it.
void RealTimeBackend::Sleep(int milliseconds) {
  if (milliseconds <= 0) return;
  platform::Loop().SleepUntil(platform::MonotonicMs() + static_cast<std::uint64_t>(milliseconds));
}

}  // namespace terminal
