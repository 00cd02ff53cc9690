// Screens for the encoder's tests and benchmark: a blank one in the standard
// palette, and one as busy as a piece of ANSI art.
#pragma once

#include <cstdint>
#include <string>

#include "screen_frame.h"

namespace terminal_testing {

inline constexpr std::uint16_t kHiddenCursor = 0x2607;
inline constexpr std::uint16_t kUnderlineCursor = 0x0506;
inline constexpr std::uint16_t kBlockCursor = 0x0007;

// The sixteen text colours of the standard VGA palette, 6 bits a component.
inline constexpr vga::Rgb kStandardColors[16] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
    {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63}, {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
};

inline terminal::ScreenFrame BlankFrame(std::uint16_t shape = kHiddenCursor) {
  terminal::ScreenFrame frame;
  for (std::size_t i = 0; i < frame.cells.size(); i += 2) {
    frame.cells[i] = ' ';
    frame.cells[i + 1] = 0x07;
  }
  for (int c = 0; c < 16; ++c) frame.colors[static_cast<std::size_t>(c)] = kStandardColors[c];
  frame.cursor_shape = shape;
  return frame;
}

inline void Put(terminal::ScreenFrame& frame, int column, int row, std::uint8_t c, std::uint8_t attr) {
  const std::size_t offset = static_cast<std::size_t>((row - 1) * 160 + (column - 1) * 2);
  frame.cells[offset] = c;
  frame.cells[offset + 1] = attr;
}

inline void PutText(terminal::ScreenFrame& frame, int column, int row, const std::string& text, std::uint8_t attr) {
  for (char c : text) Put(frame, column++, row, static_cast<std::uint8_t>(c), attr);
}

// A screen like a piece of ANSI art: block glyphs, both colours changing every few cells.
inline terminal::ScreenFrame BusyFrame() {
  terminal::ScreenFrame frame = BlankFrame();
  const std::uint8_t glyphs[] = {0xDB, 0xB1, 0xDC, 0xDF, 0xB0, 'Q', 0xB2, ' '};
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column) {
      const int run = (column - 1) / 4 + row;
      Put(frame, column, row, glyphs[(column + row) % 8], static_cast<std::uint8_t>((run * 7 % 16) | ((run * 3 % 8) << 4)));
    }
  return frame;
}

// A 65-cell menu bar on row 3 with one entry (0-5) in other colours.
inline void DrawMenuBar(terminal::ScreenFrame& frame, int chosen) {
  static const char* const kEntries[] = {" Modding ", " Artist ", " Coder ", " Distro Site ", " Information ", " Exit "};
  int column = 8;
  PutText(frame, column, 3, std::string(65, ' '), 0x1F);
  for (int i = 0; i < 6; ++i) {
    PutText(frame, column, 3, kEntries[i], i == chosen ? 0x4E : 0x1F);
    column += static_cast<int>(std::string(kEntries[i]).size()) + 2;
  }
}

}  // namespace terminal_testing
