// Text video memory: 80x25 cells of character and attribute, 160 bytes a row.
// What is written here is what the console shows, exactly like console output.
#pragma once

#include <cstddef>
#include <cstdint>

namespace video {

constexpr std::size_t kBytesPerRow = 160;
constexpr std::size_t kSize = 4000;

std::uint8_t* Memory();
inline std::uint8_t& Char(int column, int row) {  // 1-based
  return Memory()[(row - 1) * kBytesPerRow + (column - 1) * 2];
}
inline std::uint8_t& Attr(int column, int row) {
  return Memory()[(row - 1) * kBytesPerRow + (column - 1) * 2 + 1];
}
void Clear();  // spaces in attribute 7, the power-on screen

}  // namespace video
