// The VGA DAC: 256 palette entries of 6-bit red, green and blue, reached
// through ports 3C7h (read index), 3C8h (write index) and 3C9h (data).
#pragma once

#include <cstdint>

namespace vga {

constexpr std::uint16_t kDacReadIndex = 0x3C7;
constexpr std::uint16_t kDacWriteIndex = 0x3C8;
constexpr std::uint16_t kDacData = 0x3C9;

void OutPort(std::uint16_t port, std::uint8_t value);
std::uint8_t InPort(std::uint16_t port);

struct Rgb {
  std::uint8_t red, green, blue;  // 0-63 each
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The entry as the display shows it now.
Rgb Entry(int index);
// The DAC entry through which each of the 16 text colours is shown in the
// standard text mode: 0-5, 20, 7 and 56-63.
int TextColorEntry(int color);
// Red, green and blue of a text colour as shown now (0-63 each).
Rgb TextColorRgb(int color);

// The standard VGA power-on palette, DAC index state reset.
void Reset();
// Counts every change of an entry, so a back end knows when to repaint.
std::uint32_t ChangeCount();

}  // namespace vga
