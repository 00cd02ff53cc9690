#include "key_decoder.h"

#include <cstdlib>

#include "cp437.h"

namespace terminal {
namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::size_t kLongestSequence = 32;  // anything longer is noise, dropped

constexpr std::uint8_t kScanUp = 72, kScanDown = 80, kScanLeft = 75, kScanRight = 77;
constexpr std::uint8_t kScanHome = 71, kScanEnd = 79, kScanPgUp = 73, kScanPgDn = 81;
constexpr std::uint8_t kScanIns = 82, kScanDel = 83;
constexpr std::uint8_t kScanF1 = 59, kScanF11 = 133, kScanF12 = 134;

KeyEvent Key(std::uint8_t code) { return {KeyEvent::Kind::kKey, code}; }
KeyEvent Extended(std::uint8_t scan) { return {KeyEvent::Kind::kExtended, scan}; }

// Final byte of a cursor-key sequence, in CSI and SS3 form alike.
std::optional<std::uint8_t> ScanForLetter(char final_byte) {
  switch (final_byte) {
    case 'A': return kScanUp;
    case 'B': return kScanDown;
    case 'C': return kScanRight;
    case 'D': return kScanLeft;
    case 'H': return kScanHome;
    case 'F': return kScanEnd;
    case 'P': return kScanF1;
    case 'Q': return kScanF1 + 1;
    case 'R': return kScanF1 + 2;
    case 'S': return kScanF1 + 3;
    default: return std::nullopt;
  }
}

// CSI <n> ~ as xterm, rxvt and the Linux console send it.
std::optional<std::uint8_t> ScanForTilde(int n) {
  switch (n) {
    case 1: case 7: return kScanHome;
    case 2: return kScanIns;
    case 3: return kScanDel;
    case 4: case 8: return kScanEnd;
    case 5: return kScanPgUp;
    case 6: return kScanPgDn;
    case 11: case 12: case 13: case 14: case 15: return static_cast<std::uint8_t>(kScanF1 + (n - 11));
    case 17: case 18: case 19: case 20: case 21: return static_cast<std::uint8_t>(kScanF1 + 5 + (n - 17));
    case 23: return kScanF11;
    case 24: return kScanF12;
    default: return std::nullopt;
  }
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes, std::uint64_t now_ms, std::vector<KeyEvent>& keys) {
  Tick(now_ms, keys);
  for (char c : bytes) FeedByte(static_cast<std::uint8_t>(c), keys);
  last_byte_ms_ = now_ms;
}

void KeyDecoder::Tick(std::uint64_t now_ms, std::vector<KeyEvent>& keys) {
  if (Waiting() && now_ms >= last_byte_ms_ + kEscapeWaitMs) GiveUpPending(keys);
}

std::optional<std::uint64_t> KeyDecoder::Deadline() const {
  if (!Waiting()) return std::nullopt;
  return last_byte_ms_ + kEscapeWaitMs;
}

void KeyDecoder::Finish(std::vector<KeyEvent>& keys) {
  if (Waiting()) GiveUpPending(keys);
}

void KeyDecoder::Reset() {
  pending_.clear();
  utf8_.Reset();
  last_byte_ms_ = 0;
  after_cr_ = false;
  overlong_ = false;
}

// Nothing more came: an Esc stands for itself and what followed it is typed
// text (Alt+key, or a sequence we do not know cut short); half a UTF-8
// character is dropped.
void KeyDecoder::GiveUpPending(std::vector<KeyEvent>& keys) {
  utf8_.Reset();
  std::string rest;
  rest.swap(pending_);
  overlong_ = false;
  if (rest.empty()) return;
  keys.push_back(Key(kEsc));
  for (std::size_t i = 1; i < rest.size(); ++i) FeedByte(static_cast<std::uint8_t>(rest[i]), keys);
}

void KeyDecoder::FeedByte(std::uint8_t byte, std::vector<KeyEvent>& keys) {
  const bool after_cr = after_cr_;
  after_cr_ = false;
  if (!pending_.empty()) {
    pending_ += static_cast<char>(byte);
    DecodeEscape(keys);
    return;
  }
  if (byte >= 0x80 || utf8_.Pending()) {
    // A character cut short, and any other fault, is dropped; an ASCII byte
    // that cut one short is a key of its own.
    const char32_t character = utf8_.Feed(byte).character;
    if (character == text::Utf8Decoder::kNoCharacter) return;
    if (character >= 0x80) {
      if (auto glyph = cp437::FromUnicode(character)) keys.push_back(Key(*glyph));
      return;
    }
  }
  switch (byte) {
    case 0x00: return;  // Ctrl+Space: would read as the start of an extended key
    case 0x03: keys.push_back({KeyEvent::Kind::kBreak, 0}); return;
    case 0x0D: after_cr_ = true; keys.push_back(Key(13)); return;
    case 0x0A: if (!after_cr) keys.push_back(Key(13)); return;
    case 0x7F: case 0x08: keys.push_back(Key(8)); return;
    case kEsc: pending_ = static_cast<char>(byte); return;
    default: break;
  }
  keys.push_back(Key(byte));
}

// pending_ starts with Esc and has just grown by one byte.
void KeyDecoder::DecodeEscape(std::vector<KeyEvent>& keys) {
  const std::string& s = pending_;
  const auto last = static_cast<std::uint8_t>(s.back());
  if (s.size() == 2) {
    if (last == '[' || last == 'O') return;  // CSI or SS3 follows
    // Esc, then another key: the Esc was a key of its own (or Alt was held).
    pending_.clear();
    keys.push_back(Key(kEsc));
    FeedByte(last, keys);
    return;
  }
  if (s[1] == 'O') {  // SS3: one final byte
    pending_.clear();
    if (auto scan = ScanForLetter(static_cast<char>(last))) keys.push_back(Extended(*scan));
    else if (last == 'M') keys.push_back(Key(13));  // Enter on the keypad
    return;
  }
  // CSI. The Linux console sends F1-F5 as Esc [ [ A to Esc [ [ E.
  if (s.size() == 3 && last == '[') return;
  if (s.size() == 4 && s[2] == '[') {
    pending_.clear();
    if (last >= 'A' && last <= 'E') keys.push_back(Extended(static_cast<std::uint8_t>(kScanF1 + (last - 'A'))));
    return;
  }
  if (last >= 0x20 && last <= 0x3F) {  // parameters and intermediates
    if (s.size() > kLongestSequence) {
      pending_.resize(kLongestSequence);  // kept short, and dropped at its final byte
      overlong_ = true;
    }
    return;
  }
  // The final byte (0x40-0x7E), or a byte that cannot be in a sequence.
  std::string params = s.substr(2, s.size() - 3);
  pending_.clear();
  const bool overlong = overlong_;
  overlong_ = false;
  if (overlong || last < 0x40 || last > 0x7E) return;
  if (last == '~') {
    if (auto scan = ScanForTilde(std::atoi(params.c_str()))) keys.push_back(Extended(*scan));
    return;
  }
  // Modified keys (Shift+Up is Esc [ 1 ; 2 A) count as the plain key; a
  // sequence with other parameters (a report) is not a key.
  if (!params.empty() && params.rfind("1;", 0) != 0) return;
  if (auto scan = ScanForLetter(static_cast<char>(last))) keys.push_back(Extended(*scan));
}

}  // namespace terminal
