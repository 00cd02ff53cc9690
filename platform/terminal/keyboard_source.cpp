#include "keyboard_source.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "console.h"

namespace terminal {

short KeyboardSource::Events() const { return POLLIN; }

void KeyboardSource::OnReady(short /*revents*/) {
  char buffer[512];
  const ssize_t n = ::read(fd_, buffer, sizeof buffer);
  const std::uint64_t now = platform::MonotonicMs();
  if (n > 0) {
    std::string_view bytes(buffer, static_cast<std::size_t>(n));
    if (gathering_) {
      gathered_.append(bytes);
      report_ = TakeCursorReport(gathered_);
      if (report_) EndGathering(0);
      return;
    }
    // An answer to the cursor query that came too late is no key.
    std::string without_report;
    if (late_report_until_ms_ != 0 && now < late_report_until_ms_) {
      without_report.assign(bytes);
      if (TakeCursorReport(without_report)) {
        bytes = without_report;
        late_report_until_ms_ = 0;
      }
    }
    Decode(bytes, now);
    return;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return;
  // End of input, or a terminal that went away: no key can come again.
  keys_.clear();
  if (gathering_) EndGathering(0);
  decoder_.Finish(keys_);
  Push();
  ended_ = true;
}

// The clock counts whole milliseconds; one more keeps a lone Esc's wait from
// ever being shorter than its time.
std::optional<std::uint64_t> KeyboardSource::Deadline() const {
  if (!active_ || gathering_) return std::nullopt;
  const auto deadline = decoder_.Deadline();
  if (!deadline) return std::nullopt;
  return *deadline + 1;
}

// Only a quiet keyboard decides that an Esc stood alone: the loop calls this
// after it has read what came.
void KeyboardSource::OnDeadline(std::uint64_t now_ms) {
  keys_.clear();
  decoder_.Tick(now_ms, keys_);
  Push();
}

bool KeyboardSource::WaitForKey(int timeout_ms) {
  const std::uint64_t before = keys_pushed_;
  std::optional<std::uint64_t> deadline;
  if (timeout_ms >= 0) deadline = platform::MonotonicMs() + static_cast<std::uint64_t>(timeout_ms);
  platform::Loop().WaitUntil([&] { return keys_pushed_ != before || ended_; }, deadline);
  return keys_pushed_ != before || !ended_;
}

void KeyboardSource::SetActive(bool active) {
  if (active && !active_) decoder_.Reset();
  active_ = active;
}

void KeyboardSource::GatherCursorReport() {
  gathering_ = true;
  gathered_.clear();
  report_.reset();
}

void KeyboardSource::EndGathering(std::uint64_t late_until_ms) {
  if (!gathering_) return;
  gathering_ = false;
  if (!report_) late_report_until_ms_ = late_until_ms;
  std::string typed;
  typed.swap(gathered_);
  if (!typed.empty()) Decode(typed, platform::MonotonicMs());
}

void KeyboardSource::Decode(std::string_view bytes, std::uint64_t now_ms) {
  keys_.clear();
  decoder_.Feed(bytes, now_ms, keys_);
  Push();
}

void KeyboardSource::Push() {
  for (const KeyEvent& key : keys_) {
    switch (key.kind) {
      case KeyEvent::Kind::kKey: console::PushKey(key.code); break;
      case KeyEvent::Kind::kExtended: console::PushExtendedKey(key.code); break;
      case KeyEvent::Kind::kBreak:
        console::SignalBreak();
        break_seen_ = true;
        break;
    }
    ++keys_pushed_;
  }
}

}  // namespace terminal
