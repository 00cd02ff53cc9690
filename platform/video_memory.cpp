#include "video_memory.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace video {

std::uint8_t memory_bytes[kSize];
std::array<detail::RowMask, kRows> detail::written_rows;

namespace {

using detail::RowMask;

// The written marks are kept a row at a time, with a count of the rows that
// are written whole: a scroll then moves 25 row marks, not 2,000 cell marks,
// and once every row is whole (after any clear screen) nothing needs looking at.
struct VideoState {
  int whole_rows = 0;  // rows of the marks with every mark set
  int scrolled_lines = 0;
};
VideoState state;

constexpr std::uint8_t kBlank = ' ';
constexpr std::uint8_t kPowerOnAttr = 0x07;

bool RowIsPowerOn(int row0) {
  static const auto blank_row = [] {
    std::array<std::uint8_t, kBytesPerRow> row{};
    for (std::size_t i = 0; i < row.size(); i += 2) {
      row[i] = kBlank;
      row[i + 1] = kPowerOnAttr;
    }
    return row;
  }();
  return std::memcmp(memory_bytes + row0 * kBytesPerRow, blank_row.data(), kBytesPerRow) == 0;
}

// Counts in the cells of one row changed directly since it was last looked at.
void TakeDirectChanges(int row0) {
  RowMask& marks = detail::written_rows[static_cast<std::size_t>(row0)];
  if (marks.all() || RowIsPowerOn(row0)) return;
  const std::uint8_t* cell = memory_bytes + row0 * kBytesPerRow;
  for (std::size_t column0 = 0; column0 < kColumns; ++column0, cell += 2)
    if (cell[0] != kBlank || cell[1] != kPowerOnAttr) marks.set(column0);
  if (marks.all()) ++state.whole_rows;
}

void TakeAllDirectChanges() {
  if (state.whole_rows == kRows) return;
  for (int row0 = 0; row0 < kRows; ++row0) TakeDirectChanges(row0);
}

}  // namespace

void Clear() {
  for (std::size_t i = 0; i < kSize; i += 2) {
    memory_bytes[i] = kBlank;
    memory_bytes[i + 1] = kPowerOnAttr;
  }
  detail::written_rows.fill(RowMask());
  state.whole_rows = 0;
  state.scrolled_lines = 0;
}

void detail::MarkNewlyWritten(int column, int row) {
  RowMask& marks = written_rows[static_cast<std::size_t>(row - 1)];
  marks.set(static_cast<std::size_t>(column - 1));
  if (marks.all()) ++state.whole_rows;
}

void MarkWritten(int left, int top, int right, int bottom) {
  RowMask span;
  for (int column = left; column <= right; ++column) span.set(static_cast<std::size_t>(column - 1));
  for (int row = top; row <= bottom; ++row) {
    RowMask& marks = detail::written_rows[static_cast<std::size_t>(row - 1)];
    if (marks.all()) continue;
    marks |= span;
    if (marks.all()) ++state.whole_rows;
  }
}

CellMask WrittenCells() {
  TakeAllDirectChanges();
  if (state.whole_rows == kRows) return CellMask().set();
  CellMask mask;
  for (std::size_t row0 = 0; row0 < kRows; ++row0) {
    const RowMask& marks = detail::written_rows[row0];
    if (marks.none()) continue;
    for (std::size_t column0 = 0; column0 < kColumns; ++column0)
      if (marks.test(column0)) mask.set(row0 * kColumns + column0);
  }
  return mask;
}

void ScrollWrittenUp(int lines) {
  if (lines <= 0) return;
  // Cells changed directly before the scroll count as written where they were.
  TakeAllDirectChanges();
  if (state.whole_rows == kRows) return;  // whole rows move in and out: nothing changes
  state.scrolled_lines += lines;
  const int moved = std::max(kRows - lines, 0);
  int whole_moved = 0;
  for (int row0 = 0; row0 < moved; ++row0) {
    detail::written_rows[static_cast<std::size_t>(row0)] = detail::written_rows[static_cast<std::size_t>(row0 + lines)];
    if (detail::written_rows[static_cast<std::size_t>(row0)].all()) ++whole_moved;
  }
  for (int row0 = moved; row0 < kRows; ++row0) detail::written_rows[static_cast<std::size_t>(row0)].set();
  state.whole_rows = whole_moved + (kRows - moved);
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
