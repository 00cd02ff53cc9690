#include "headless_backend.h"

namespace console {

bool HeadlessBackend::WaitForInput(int timeout_ms) {
  if (timeout_ms > 0) now_ms_ += static_cast<std::uint64_t>(timeout_ms);
  if (timeout_ms >= 0) return true;
  // Only a blocking wait with an empty queue gets here: nothing can ever come.
  throw KeyQueueDry();
}

void HeadlessBackend::Sleep(int milliseconds) {
  if (milliseconds > 0) now_ms_ += static_cast<std::uint64_t>(milliseconds);
}

void HeadlessBackend::Tone(int hertz) { tones_.push_back(ToneEvent{now_ms_, hertz}); }
void HeadlessBackend::Bell() { tones_.push_back(ToneEvent{now_ms_, -1}); }

void HeadlessBackend::Reset() {
  now_ms_ = 0;
  tones_.clear();
}

}  // namespace console
