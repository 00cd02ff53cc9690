#include "crunched_screens.h"

#include "video_memory.h"

namespace {

constexpr long kColumns = video::kColumns;
constexpr long kCells = static_cast<long>(video::kCells);

enum : std::uint8_t {
  kLastForeground = 15,
  kLastBackground = 23,
  kNextRow = 24,
  kSpaces = 25,
  kRun = 26,
  kBlink = 27,
  kFirstCharacter = 32,
};

}  // namespace

void DecodeCrunched(const std::uint8_t* data, int column, int row, std::uint16_t count) {
  std::uint8_t* const screen = video::Memory();
  std::uint8_t attr = 0;
  // Cell numbers count linearly from column 1 of row 1; a row code may carry
  // them past the last row, and such cells are simply not shown.
  long row_start = (static_cast<long>(row) - 1) * kColumns + (column - 1);
  long cell = row_start;
  auto put = [&](std::uint8_t ch) {
    if (cell >= 0 && cell < kCells) {
      screen[cell * 2] = ch;
      screen[cell * 2 + 1] = attr;
    }
    ++cell;
  };

  std::size_t i = 0;
  while (i < count) {
    const std::uint8_t code = data[i];
    if (code <= kLastForeground) {
      attr = static_cast<std::uint8_t>((attr & 0xF0) | code);
    } else if (code <= kLastBackground) {
      attr = static_cast<std::uint8_t>((attr & 0x8F) | ((code - 16) << 4));
    } else if (code == kNextRow) {
      row_start += kColumns;
      cell = row_start;
    } else if (code == kSpaces) {
      if (count - i < 2) return;  // its length byte lies beyond the data
      for (int n = 0; n <= data[i + 1]; ++n) put(' ');
      i += 2;
      continue;
    } else if (code == kRun) {
      if (count - i < 3) return;
      for (int n = 0; n <= data[i + 1]; ++n) put(data[i + 2]);
      i += 3;
      continue;
    } else if (code == kBlink) {
      attr ^= 0x80;
    } else if (code >= kFirstCharacter) {
      put(code);
    }
    ++i;
  }
}
