// Text video memory: 80x25 cells of character and attribute, 160 bytes a row.
// What is written here is what the console shows, exactly like console output.
// The screen's size is set here and nowhere else.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>

namespace video {

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr std::size_t kBytesPerCell = 2;  // character, attribute
constexpr std::size_t kBytesPerRow = kColumns * kBytesPerCell;
constexpr std::size_t kSize = kBytesPerRow * kRows;
constexpr std::size_t kCells = kSize / kBytesPerCell;

// The 4,000 bytes themselves; everything else of the module's state lives in
// video_memory.cpp. Inline, since the console reaches them for every glyph.
extern std::uint8_t memory_bytes[kSize];
inline std::uint8_t* Memory() { return memory_bytes; }
inline std::uint8_t& Char(int column, int row) {  // 1-based
  return Memory()[(row - 1) * kBytesPerRow + (column - 1) * 2];
}
inline std::uint8_t& Attr(int column, int row) {
  return Memory()[(row - 1) * kBytesPerRow + (column - 1) * 2 + 1];
}
void Clear();  // spaces in attribute 7, the power-on screen; nothing written yet

// The cells the program has written. A program starts on the screen as the
// shell left it, which a terminal shows but video memory does not hold: a
// terminal shows only written cells, the others keep what it showed before.
// The console and the BIOS services mark what they write; a cell written
// directly counts as written once its bytes differ from the power-on screen.
using CellMask = std::bitset<kCells>;  // (column, row) at (row - 1) * 80 + column - 1
namespace detail {
// The marks a row at a time; the rest of their state is in video_memory.cpp.
// Here, so that marking the cell of a glyph, almost always written already,
// is a test inline.
using RowMask = std::bitset<kColumns>;
extern std::array<RowMask, kRows> written_rows;
void MarkNewlyWritten(int column, int row);
}  // namespace detail
inline void MarkWritten(int column, int row) {  // 1-based
  const detail::RowMask& marks = detail::written_rows[static_cast<std::size_t>(row - 1)];
  if (!marks[static_cast<std::size_t>(column - 1)]) detail::MarkNewlyWritten(column, row);
}
void MarkWritten(int left, int top, int right, int bottom);  // a rectangle, 1-based and inclusive
// Columns `left` to `right` of one row: a test inline once the row is written whole.
inline void MarkRowWritten(int left, int right, int row) {
  if (!detail::written_rows[static_cast<std::size_t>(row - 1)].all()) MarkWritten(left, row, right, row);
}
// The mask as it stands, after first counting in the cells changed directly.
CellMask WrittenCells();

// The whole screen's content moved up `lines` rows (a scroll of the full
// screen): the marks move along and the rows that came in are written. While
// some cell is not written, the lines are added up for TakeScrolledLines, so
// a terminal can move what it shows there along with the rest.
void ScrollWrittenUp(int lines);
int TakeScrolledLines();  // since the last call

}  // namespace video
