#include "video_memory.h"

namespace video {
namespace {

struct VideoState {
  std::uint8_t memory[kSize];
  CellMask written;
  int scrolled_lines = 0;
};
VideoState state;

constexpr int kColumns = 80;
constexpr int kRows = 25;

}  // namespace

std::uint8_t* Memory() { return state.memory; }

void Clear() {
  for (std::size_t i = 0; i < kSize; i += 2) {
    state.memory[i] = ' ';
    state.memory[i + 1] = 0x07;
  }
  state.written.reset();
  state.scrolled_lines = 0;
}

void MarkWritten(int column, int row) {
  state.written.set(static_cast<std::size_t>((row - 1) * kColumns + (column - 1)));
}

CellMask WrittenCells() {
  for (std::size_t cell = 0; cell < kCells; ++cell)
    if (state.memory[cell * 2] != ' ' || state.memory[cell * 2 + 1] != 0x07) state.written.set(cell);
  return state.written;
}

void ScrollWrittenUp(int lines) {
  if (lines <= 0) return;
  // Cells changed directly before the scroll count as written where they were.
  WrittenCells();
  if (!state.written.all()) state.scrolled_lines += lines;
  if (lines >= kRows) {
    state.written.set();
    return;
  }
  state.written >>= static_cast<std::size_t>(lines * kColumns);
  for (std::size_t cell = static_cast<std::size_t>((kRows - lines) * kColumns); cell < kCells; ++cell)
    state.written.set(cell);
}

int TakeScrolledLines() {
  const int lines = state.scrolled_lines;
  state.scrolled_lines = 0;
  return lines;
}

}  // namespace video

namespace video {
namespace {
// The screen is powered on blank: spaces in light grey on black.
const bool initialised = (Clear(), true);
}  // namespace
}  // namespace video
