// Arbitrary crunched data and byte counts: decoding writes nothing outside
// the 80x25 cells of video memory (AddressSanitizer watches its bounds) and
// never moves the cursor.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "console.h"
#include "headless_backend.h"
#include "console_backend.h"
#include "crunched_screens.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const int column = 1 + data[0] % 80;
  const int row = 1 + data[1] % 25;
  // The count is at most the data left, so the decoder reads only what it was given.
  std::vector<std::uint8_t> screen(data + 2, data + size);
  const auto count = static_cast<std::uint16_t>(std::min<std::size_t>(screen.size(), 0xFFFF));
  console::Reset();
  console::InstallBackend(&console::Headless());
  const console::CursorState before = console::Cursor();
  const std::uint8_t attr = console::TextAttr();
  DecodeCrunched(screen.data(), column, row, count);
  const console::CursorState after = console::Cursor();
  if (after.column != before.column || after.row != before.row || console::TextAttr() != attr) std::abort();
  return 0;
}
