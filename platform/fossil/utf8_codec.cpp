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
  // A copy, kept in registers: `out` is bytes, which may alias the codec.
  text::Utf8Decoder decoder = decoder_;
  std::size_t written = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const char32_t character = decoder.Feed(in[i]).character;  // a fault is dropped
    if (character < 0x80) [[likely]] {
      out[written++] = static_cast<std::uint8_t>(character);
    } else if (character != text::Utf8Decoder::kNoCharacter) {
      if (const std::optional<std::uint8_t> glyph = cp437::FromUnicode(character)) out[written++] = *glyph;
    }
  }
  decoder_ = decoder;
  return written;
}

}  // namespace fossil
