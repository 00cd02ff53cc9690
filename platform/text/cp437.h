// Code page 437, the character set of the PC text screen, to Unicode and back:
// the screen shows each byte as its glyph, and typed UTF-8 text becomes the
// byte the programs expect.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace cp437 {

// The glyph of a byte as the PC shows it. Bytes 0x01-0x1F and 0x7F are the
// PC's symbols (smileys, arrows, the house), not control codes; 0x00 and 0xFF
// show as a space.
char32_t ToUnicode(std::uint8_t byte);

// The byte whose glyph is this character, for typed text; none: nullopt.
std::optional<std::uint8_t> FromUnicode(char32_t character);

// Appends the glyph of `byte` in UTF-8.
void AppendUtf8(std::uint8_t byte, std::string& out);

}  // namespace cp437
