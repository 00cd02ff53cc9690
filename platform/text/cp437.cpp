#include "cp437.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

namespace cp437 {
namespace {

// 0x00-0x1F, then 0x7F-0xFF; 0x20-0x7E are ASCII.
constexpr std::array<char32_t, 32> kLow = {
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
};
constexpr std::array<char32_t, 129> kHigh = {
    U'⌂',
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U' ',
};

// Characters people type for a glyph that is drawn with a look-alike.
constexpr std::array<std::pair<char32_t, std::uint8_t>, 6> kAliases = {{
    {U'β', 0xE1},  // the PC's sharp s doubles as beta
    {U'μ', 0xE6},  // Greek mu for the micro sign
    {U'Ω', 0xEA},  // ohm sign
    {U'∈', 0xEE},
    {U'ϕ', 0xED},
    {U'\u00A0', 0xFF},  // no-break space, the PC's blank 0xFF
}};

struct ReverseEntry {
  char32_t character;
  std::uint8_t byte;
};
constexpr std::size_t kReverseSize = 254 + kAliases.size();

// Every byte but the two blanks (a typed space is 0x20), and the aliases,
// sorted by character.
std::array<ReverseEntry, kReverseSize> BuildReverse() {
  std::array<ReverseEntry, kReverseSize> table{};
  std::size_t n = 0;
  for (int b = 0x01; b <= 0xFE; ++b) table[n++] = {ToUnicode(static_cast<std::uint8_t>(b)), static_cast<std::uint8_t>(b)};
  for (const auto& [character, byte] : kAliases) table[n++] = {character, byte};
  std::sort(table.begin(), table.end(),
            [](const ReverseEntry& a, const ReverseEntry& b) { return a.character < b.character; });
  return table;
}

}  // namespace

char32_t ToUnicode(std::uint8_t byte) {
  if (byte < 0x20) return kLow[byte];
  if (byte < 0x7F) return static_cast<char32_t>(byte);
  return kHigh[byte - 0x7F];
}

std::optional<std::uint8_t> FromUnicode(char32_t character) {
  if (character >= 0x20 && character < 0x7F) return static_cast<std::uint8_t>(character);
  static const auto reverse = BuildReverse();
  auto it = std::lower_bound(reverse.begin(), reverse.end(), character,
                             [](const ReverseEntry& e, char32_t c) { return e.character < c; });
  if (it == reverse.end() || it->character != character) return std::nullopt;
  return it->byte;
}

void AppendUtf8(std::uint8_t byte, std::string& out) {
  const char32_t c = ToUnicode(byte);
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace cp437
