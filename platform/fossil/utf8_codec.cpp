#include "utf8_codec.h"

#include <array>
#include <optional>
#include <string>

#include "cp437.h"

namespace fossil {

namespace {

struct Glyph {
  std::uint8_t bytes[3];
  std::uint8_t size;
};

// The UTF-8 sent for each byte, worked out once.
std::array<Glyph, 256> BuildGlyphs() {
  std::array<Glyph, 256> glyphs{};
  for (int byte = 0; byte < 256; ++byte) {
    Glyph& glyph = glyphs[byte];
    if (byte < 0x20 || byte == 0x7F) {
      glyph = {{static_cast<std::uint8_t>(byte)}, 1};  // a control: the terminal acts on it
      continue;
    }
    std::string utf8;
    if (byte == 0xFF) {
      // The PC's second blank goes as a no-break space, not as a plain
      // space, so that it comes back as 0xFF.
      utf8 = "\u00A0";
    } else {
      cp437::AppendUtf8(static_cast<std::uint8_t>(byte), utf8);
    }
    glyph.size = static_cast<std::uint8_t>(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) glyph.bytes[i] = static_cast<std::uint8_t>(utf8[i]);
  }
  return glyphs;
}

const std::array<Glyph, 256> kGlyphs = BuildGlyphs();

bool IsContinuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

// The smallest character each length may carry; anything less is overlong.
constexpr char32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};

}  // namespace

std::size_t Utf8Codec::Encode(std::uint8_t byte, std::uint8_t* out) {
  const Glyph& glyph = kGlyphs[byte];
  for (std::uint8_t i = 0; i < glyph.size; ++i) out[i] = glyph.bytes[i];
  std::size_t size = glyph.size;
  if (home_after_clear_.EndsClear(byte)) {
    for (const std::uint8_t home : HomeAfterClear::kHome) out[size++] = home;
  }
  return size;
}

std::size_t Utf8Codec::Decode(const std::uint8_t* in, std::size_t size, std::uint8_t* out) {
  std::size_t written = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t byte = in[i];
    if (pending_left_ > 0) {
      if (IsContinuation(byte)) {
        pending_ = (pending_ << 6) | (byte & 0x3F);
        if (--pending_left_ > 0) continue;
        const char32_t character = pending_;
        const bool valid = character >= kSmallest[pending_size_] && character <= 0x10FFFF &&
                           !(character >= 0xD800 && character <= 0xDFFF);
        if (valid) {
          if (const std::optional<std::uint8_t> glyph = cp437::FromUnicode(character)) out[written++] = *glyph;
        }
        continue;
      }
      pending_left_ = 0;  // cut short: what came of it is dropped, this byte starts afresh
    }
    if (byte < 0x80) {
      out[written++] = byte;
    } else if (byte >= 0xC2 && byte <= 0xDF) {
      pending_ = byte & 0x1F;
      pending_left_ = 1;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      pending_ = byte & 0x0F;
      pending_left_ = 2;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      pending_ = byte & 0x07;
      pending_left_ = 3;
    }  // a stray continuation byte, C0, C1 and F5 to FF begin nothing
    pending_size_ = static_cast<std::uint8_t>(pending_left_ + 1);
  }
  return written;
}

}  // namespace fossil
