#include "bios_video.h"

#include <algorithm>
#include <cstring>

#include "video_memory.h"

namespace bios {
namespace {

std::uint16_t cursor_shape = kPowerOnCursorShape;

struct Rect {
  int top, left, bottom, right;
};

// The BIOS clips a rectangle to the screen; one that is empty after that moves nothing.
bool Clip(Rect& r) {
  r.top = std::max(r.top, 0);
  r.left = std::max(r.left, 0);
  r.bottom = std::min(r.bottom, video::kRows - 1);
  r.right = std::min(r.right, video::kColumns - 1);
  return r.top <= r.bottom && r.left <= r.right;
}

std::uint8_t* Cell(int row0, int col0) {
  return video::Memory() + row0 * video::kBytesPerRow + col0 * 2;
}

void CopyRow(int to_row, int from_row, const Rect& r) {
  std::memmove(Cell(to_row, r.left), Cell(from_row, r.left), static_cast<std::size_t>(r.right - r.left + 1) * 2);
}

// Four cells a store: every line a file scrolls in is blanked here.
void BlankRow(int row, std::uint8_t attr, const Rect& r) {
  const std::uint8_t four_cells[8] = {' ', attr, ' ', attr, ' ', attr, ' ', attr};
  std::uint8_t* cell = Cell(row, r.left);
  std::uint8_t* const end = cell + static_cast<std::ptrdiff_t>(r.right - r.left + 1) * 2;
  for (; end - cell >= 8; cell += 8) std::memcpy(cell, four_cells, 8);
  for (; cell < end; cell += 2) std::memcpy(cell, four_cells, 2);
}

// What a terminal shows of the shell's screen can follow a scroll of the
// whole screen up; in any other rectangle every cell becomes the program's.
void MarkScrolled(int lines, const Rect& r, bool up) {
  const bool whole_screen =
      r.top == 0 && r.left == 0 && r.bottom == video::kRows - 1 && r.right == video::kColumns - 1;
  if (up && whole_screen && lines < video::kRows) {
    video::ScrollWrittenUp(lines);
    return;
  }
  video::MarkWritten(r.left + 1, r.top + 1, r.right + 1, r.bottom + 1);
}

void Scroll(int lines, std::uint8_t attr, Rect r, bool up) {
  if (!Clip(r)) return;
  const int height = r.bottom - r.top + 1;
  if (lines <= 0 || lines >= height) lines = height;
  MarkScrolled(lines, r, up);
  if (up) {
    if (r.left == 0 && r.right == video::kColumns - 1) {
      // Full-width rows lie end to end: the rows that stay move in one copy.
      std::memmove(Cell(r.top, 0), Cell(r.top + lines, 0), static_cast<std::size_t>(height - lines) * video::kBytesPerRow);
    } else {
      for (int row = r.top; row + lines <= r.bottom; ++row) CopyRow(row, row + lines, r);
    }
    for (int row = r.bottom - lines + 1; row <= r.bottom; ++row) BlankRow(row, attr, r);
  } else {
    for (int row = r.bottom; row - lines >= r.top; --row) CopyRow(row, row - lines, r);
    for (int row = r.top; row < r.top + lines; ++row) BlankRow(row, attr, r);
  }
}

}  // namespace

void SetCursorShape(std::uint16_t shape) { cursor_shape = shape; }
std::uint16_t CursorShape() { return cursor_shape; }

bool CursorVisible(std::uint16_t shape) {
  const int start = (shape >> 8) & 0x1F;
  const int end = shape & 0x1F;
  return (shape & 0x2000) == 0 && start <= end;
}

void ScrollUp(int lines, std::uint8_t attr, int top, int left, int bottom, int right) {
  Scroll(lines, attr, Rect{top, left, bottom, right}, true);
}

void ScrollDown(int lines, std::uint8_t attr, int top, int left, int bottom, int right) {
  Scroll(lines, attr, Rect{top, left, bottom, right}, false);
}

}  // namespace bios
