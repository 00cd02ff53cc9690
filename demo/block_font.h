// The one font of block letters for the logos, as bitmaps of pixels: the
// screen art draws a pixel as half a cell (half and full blocks), the demo
// packs as two full blocks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace art {

using Bitmap = std::vector<std::string>;  // rows of '#' (set) and '.' (empty)

enum class FontSize {
  kLarge,  // 14 pixels tall: 7 rows in half blocks
  kSmall,  // 10 pixels tall: 5 rows in half blocks
  kPack,   // 5 pixels tall, the letters, digits and signs of the demo packs
};

// The letter of that size, or null when the font has none.
const Bitmap* FindLetter(char name, FontSize size);

// The word in block letters, `gap` empty columns between letters; throws on
// a letter the font does not have.
Bitmap Word(std::string_view letters, FontSize size, int gap = 1);

}  // namespace art
