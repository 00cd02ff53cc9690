// How the sixteen text colours reach the terminal: as their current DAC value
// in 24-bit colour, as the nearest of the 256 xterm colours, or as the sixteen
// ANSI colours.
#pragma once

#include <cstdint>

#include "vga_dac.h"

namespace terminal {

enum class ColorMode { kTrueColor, kPalette256, kAnsi16 };

// COLORTERM "truecolor" or "24bit": 24-bit; a TERM naming 256 colours: 256;
// anything else: 16. Either argument may be null.
ColorMode ColorModeFromEnvironment(const char* colorterm, const char* term);

// A DAC component (0-63) on the terminal's 0-255 scale.
constexpr std::uint8_t ScaleComponent(std::uint8_t six_bit) {
  return static_cast<std::uint8_t>((six_bit * 255 + 31) / 63);
}

// The 256-colour index closest to this DAC colour (the colour cube and the
// grey ramp, 16-255; the first sixteen differ between terminals).
std::uint8_t Nearest256(vga::Rgb color);

// The ANSI colour number (0-7; 8-15 bright) of a PC text colour, whose order
// is blue-first where ANSI's is red-first.
std::uint8_t AnsiColorOf(int pc_color);

}  // namespace terminal
