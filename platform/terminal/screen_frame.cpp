#include "screen_frame.h"

#include <algorithm>

#include "console_backend.h"

namespace terminal {

ScreenFrame CaptureScreen() {
  ScreenFrame frame;
  std::copy_n(video::Memory(), video::kSize, frame.cells.begin());
  for (int color = 0; color < 16; ++color) frame.colors[static_cast<std::size_t>(color)] = vga::TextColorRgb(color);
  const console::CursorState cursor = console::Cursor();
  frame.cursor_column = cursor.column;
  frame.cursor_row = cursor.row;
  frame.cursor_shape = cursor.shape;
  frame.written = video::WrittenCells();
  frame.scrolled_lines = video::TakeScrolledLines();
  return frame;
}

}  // namespace terminal
