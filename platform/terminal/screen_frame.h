// One look at everything the screen shows: video memory, the sixteen text
// colours as the DAC gives them now, the cursor and its shape.
#pragma once

#include <array>
#include <cstdint>

#include "video_memory.h"
#include "vga_dac.h"

namespace terminal {

struct ScreenFrame {
  std::array<std::uint8_t, video::kSize> cells{};  // character and attribute, as in video memory
  std::array<vga::Rgb, 16> colors{};               // text colour 0-15 as shown now
  int cursor_column = 1;                           // 1-based
  int cursor_row = 1;
  std::uint16_t cursor_shape = 0;  // as set through the BIOS
  // The cells the program has written; the terminal keeps its own content in
  // the others (a frame made by hand has them all written).
  video::CellMask written = video::CellMask().set();
  int scrolled_lines = 0;  // the whole screen moved up since the frame before
};

// The console as it is now; takes the lines scrolled since the last capture.
ScreenFrame CaptureScreen();

}  // namespace terminal
