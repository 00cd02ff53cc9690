// Arbitrary byte streams through the door's ANSI emulator: the cursor never
// leaves the 80x25 screen and Pending never holds more than 50 characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ansi_emulator.h"
#include "console.h"
#include "headless_backend.h"
#include "console_backend.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  console::Reset();
  console::InstallBackend(&console::Headless());
  AnsiInit();
  for (std::size_t i = 0; i < size; ++i) {
    AnsiWrite(data[i]);
    const console::CursorState cursor = console::Cursor();
    if (Ansi.Pending.Length() > 50 || cursor.column < 1 || cursor.column > 80 || cursor.row < 1 || cursor.row > 25)
      std::abort();
    const console::WindowRect w = console::CurrentWindow();
    if (w.left != 1 || w.top != 1 || w.right != 80 || w.bottom != 25) std::abort();
  }
  return 0;
}
