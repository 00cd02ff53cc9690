// The six-row window with one highlighted row that both the pack menu and
// the file list show, and the keys that move it.
#pragma once

#include <functional>

#include "counted_string.h"

// What a list puts in the window: its length, which rows hold an entry, the
// text of an entry and what Enter on it does.
struct ListRows {
  int count = 0;
  std::function<bool(int row)> filled;
  // Sent after the cursor has been put at column 6 of the row's screen line
  // and the line erased.
  std::function<String255(int row)> text;
  std::function<void(int row)> open;
  // All six lines erased before every redraw, so that an empty row keeps
  // nothing of what stood there before.
  bool erase_window_first = false;
};

// Draws the window and moves its highlight until the caller leaves with Esc.
// Up and "H" stop at the first row; Down and "P" move only onto a filled row.
// Esc waits 100 ms for the rest of the caller's cursor key: ESC [ A is up,
// ESC [ B down, another ESC [ sequence nothing; Esc alone, or with any other
// key (consumed), leaves.
void RunListWindow(const ListRows& rows);
