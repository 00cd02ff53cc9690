// Turns the bytes a terminal sends for keys into the PC's key codes: one byte
// for an ordinary key, 0 and a scan code for a cursor or function key, and
// Ctrl+C as Ctrl+Break. Pure: bytes and the time they came in, keys out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utf8_decoder.h"

namespace terminal {

struct KeyEvent {
  enum class Kind : std::uint8_t {
    kKey,       // code is the byte the program reads
    kExtended,  // the program reads 0, then code (the scan code)
    kBreak,     // Ctrl+C: Ctrl+Break
  };
  Kind kind;
  std::uint8_t code;
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

class KeyDecoder {
 public:
  // An Esc with nothing after it for this long is the Esc key itself, not the
  // start of a cursor or function key.
  static constexpr std::uint64_t kEscapeWaitMs = 50;

  // Bytes that came in at now_ms; decoded keys are appended to `keys`.
  void Feed(std::string_view bytes, std::uint64_t now_ms, std::vector<KeyEvent>& keys);
  // Gives what waited in vain for more bytes (a lone Esc) once its time is up.
  void Tick(std::uint64_t now_ms, std::vector<KeyEvent>& keys);
  // When Tick has something to give: the moment the pending bytes run out of time.
  std::optional<std::uint64_t> Deadline() const;
  // Input at its end: whatever is pending is given as it stands.
  void Finish(std::vector<KeyEvent>& keys);
  void Reset();

 private:
  void FeedByte(std::uint8_t byte, std::vector<KeyEvent>& keys);
  void DecodeEscape(std::vector<KeyEvent>& keys);
  void GiveUpPending(std::vector<KeyEvent>& keys);
  bool Waiting() const { return !pending_.empty() || utf8_.Pending(); }

  std::string pending_;  // an escape sequence not yet whole
  text::Utf8Decoder utf8_;  // a UTF-8 character not yet whole
  std::uint64_t last_byte_ms_ = 0;
  bool after_cr_ = false;  // a LF right after CR belongs to the same Enter
  bool overlong_ = false;  // the pending sequence grew too long: dropped when it ends
};

}  // namespace terminal
