// One cell of a text-mode screen: a code page 437 character and its PC
// attribute (foreground in the low four bits, background above them).
#pragma once

#include <cstdint>

namespace art {

struct Cell {
  std::uint8_t ch = 0;
  std::uint8_t attr = 0;
  bool operator==(const Cell&) const = default;
};

constexpr std::uint8_t Colour(int foreground, int background = 0) {
  return static_cast<std::uint8_t>((foreground & 15) | (background & 15) << 4);
}

}  // namespace art
