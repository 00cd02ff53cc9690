// The door's stream for a caller whose terminal speaks UTF-8 rather than code
// page 437. Out: each byte of the door becomes the UTF-8 of its glyph
// (control bytes and ESC sequences pass as they are), and ESC[H follows every
// ESC[2J, since such terminals leave the cursor where it was on a clear
// screen while BBS terminals home it. In: the caller's UTF-8 becomes code
// page 437; a character without a glyph there, and invalid UTF-8, is dropped.
// Both directions keep their state across calls, so a sequence may be split
// anywhere, and neither allocates.
#pragma once

#include <cstddef>
#include <cstdint>

#include "home_after_clear.h"
#include "utf8_decoder.h"

namespace fossil {

class Utf8Codec {
 public:
  // The most bytes Encode makes of one byte: the J of ESC[2J and ESC[H.
  static constexpr std::size_t kMaxEncoded = 4;

  // Writes what the caller is sent for one byte of the door into `out`
  // (room for kMaxEncoded); returns how many bytes that is.
  std::size_t Encode(std::uint8_t byte, std::uint8_t* out);

  // Turns `size` bytes from the caller into code page 437 in `out`, which
  // has room for `size` bytes and may be `in` itself; returns how many.
  std::size_t Decode(const std::uint8_t* in, std::size_t size, std::uint8_t* out);

 private:
  HomeAfterClear home_after_clear_;
  text::Utf8Decoder decoder_;       // keeps a character split across reads
};

}  // namespace fossil
