// ESC[H after every ESC[2J of the door's stream. BBS terminals home the
// cursor on a clear screen; xterm-like terminals leave it where it was, so
// art drawn after the clear would start there. The door's bytes are watched
// one at a time, so an ESC[2J split anywhere across calls is still seen.
#pragma once

#include <cstdint>

namespace fossil {

class HomeAfterClear {
 public:
  static constexpr std::uint8_t kHome[] = {0x1B, '[', 'H'};

  // Takes the door's next byte; true when it ends an ESC[2J, so kHome is due.
  bool EndsClear(std::uint8_t byte) {
    if (byte == kClear[matched_]) {
      ++matched_;
    } else {
      matched_ = byte == kClear[0] ? 1 : 0;
    }
    if (matched_ < sizeof kClear) return false;
    matched_ = 0;
    return true;
  }

 private:
  static constexpr std::uint8_t kClear[] = {0x1B, '[', '2', 'J'};
  std::uint8_t matched_ = 0;  // how much of ESC [ 2 J was just seen
};

}  // namespace fossil
