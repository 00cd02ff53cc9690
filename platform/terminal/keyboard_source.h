// The local keyboard as the event loop sees it: bytes read from a terminal
// or a pipe whenever the loop finds them, decoded into the PC's keys and
// pushed into the console's key buffer. A lone Esc is decided by the
// decoder's deadline, which the loop keeps.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cursor_report.h"
#include "event_loop.h"
#include "key_decoder.h"

namespace terminal {

class KeyboardSource : public platform::EventSource {
 public:
  explicit KeyboardSource(int fd) : fd_(fd) {}

  int Descriptor() const override { return active_ && !ended_ ? fd_ : -1; }
  short Events() const override;
  void OnReady(short revents) override;
  std::optional<std::uint64_t> Deadline() const override;
  void OnDeadline(std::uint64_t now_ms) override;

  // Off while a child program has the terminal: its keys are the child's.
  void SetActive(bool active);
  bool ended() const { return ended_; }
  bool break_seen() const { return break_seen_; }
  // Counts every key and break pushed, so a wait can tell that one came.
  std::uint64_t keys_pushed() const { return keys_pushed_; }
  // Turns the loop until a key is pushed or the input ends, at most
  // timeout_ms (negative: without limit); whether a key came or one can still come.
  bool WaitForKey(int timeout_ms);

  // The answer to the cursor query is gathered from what comes in, and the
  // rest is decoded as keys once it is there or once EndGathering is called.
  void GatherCursorReport();
  const std::optional<CursorReport>& report() const { return report_; }
  // Until `late_until_ms` an answer that comes too late is taken out of the keys.
  void EndGathering(std::uint64_t late_until_ms);

 private:
  void Decode(std::string_view bytes, std::uint64_t now_ms);
  void Push();

  int fd_;
  bool active_ = true;
  bool ended_ = false;
  bool break_seen_ = false;
  std::uint64_t keys_pushed_ = 0;
  KeyDecoder decoder_;
  std::vector<KeyEvent> keys_;
  bool gathering_ = false;
  std::string gathered_;
  std::optional<CursorReport> report_;
  std::uint64_t late_report_until_ms_ = 0;
};

}  // namespace terminal
