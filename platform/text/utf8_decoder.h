// UTF-8 to Unicode characters, a byte at a time, under the Unicode standard's
// rules for well-formed UTF-8: no overlong forms, no surrogates, nothing above
// U+10FFFF. A byte that cannot continue the character begun is rejected at
// once, so each maximal subpart of an ill-formed sequence counts as one fault
// and the byte that broke it starts afresh. A character split across reads is
// decoded once, whenever its last byte comes. What to do with a character or
// a fault (show it, map it, drop it, stop) is the caller's.
#pragma once

#include <cstdint>

namespace text {

class Utf8Decoder {
 public:
  static constexpr char32_t kNoCharacter = 0xFFFFFFFF;

  struct Step {
    char32_t character;   // the character this byte completed (or is), or kNoCharacter
    std::uint8_t faults;  // ill-formed sequences this byte ended: the one it cut short, itself
  };

  // Inline, as all of it: the caller's line and the keyboard decode a byte at a time.
  Step Feed(std::uint8_t byte) {
    if (need_ == 0) {
      if (byte < 0x80) [[likely]] return {byte, 0};
      return Start(byte);
    }
    if (byte < low_ || byte > high_) {
      need_ = 0;  // cut short: a fault, and this byte starts afresh
      if (byte < 0x80) return {byte, 1};
      return {kNoCharacter, static_cast<std::uint8_t>(Start(byte).faults + 1)};
    }
    character_ = (character_ << 6) | (byte & 0x3Fu);
    low_ = 0x80;
    high_ = 0xBF;
    if (--need_ > 0) return {kNoCharacter, 0};
    return {character_, 0};
  }

  // A character begun and not yet whole: at the end of input it is truncated.
  bool Pending() const { return need_ != 0; }
  void Reset() { need_ = 0; }

 private:
  // The lead bytes of well-formed UTF-8, and the narrower range of the
  // second byte after E0, ED, F0 and F4, which keeps out overlong forms,
  // surrogates and characters above U+10FFFF.
  Step Start(std::uint8_t lead) {
    low_ = 0x80;
    high_ = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      character_ = lead & 0x1Fu;
      need_ = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      character_ = lead & 0x0Fu;
      need_ = 2;
      if (lead == 0xE0) low_ = 0xA0;
      if (lead == 0xED) high_ = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      character_ = lead & 0x07u;
      need_ = 3;
      if (lead == 0xF0) low_ = 0x90;
      if (lead == 0xF4) high_ = 0x8F;
    } else {
      return {kNoCharacter, 1};  // a stray continuation byte, C0, C1, F5 to FF
    }
    return {kNoCharacter, 0};
  }

  char32_t character_ = 0;
  std::uint8_t need_ = 0;  // continuation bytes still to come
  std::uint8_t low_ = 0x80;  // the range the next one must be in
  std::uint8_t high_ = 0xBF;
};

}  // namespace text
