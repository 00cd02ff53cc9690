// The six-row window with one highlighted row that both the pack menu and
// the file list show, and the keys that move it.
#pragma once

#include <cstdint>

constexpr int kWindowRows = 6;
constexpr int kFirstWindowScreenRow = 16;

constexpr const char* kSelectedRowColour = "\x1B[1;34m";
constexpr const char* kOtherRowColour = "\x1B[1;37m";

struct ListWindow {
  std::uint8_t selected_row = 0;  // window row of the highlight, 0 to 5
  std::uint8_t top = 0;           // list row shown on the first window row
  int Selected() const { return top + selected_row; }
};

enum class ListCommand { kUp, kDown, kOpen, kLeave, kNothing };

// Reads keys until Enter, Esc, "H" or "P" comes. Esc waits 100 ms for the
// rest of the caller's cursor key: ESC [ A is up, ESC [ B down, another
// ESC [ sequence nothing; Esc alone, or with any other key (consumed), leaves.
ListCommand ReadListCommand();

// Up stops at row 0; Down moves only onto an existing, filled row.
void MoveUp(ListWindow& window);
void MoveDown(ListWindow& window, bool next_row_filled);
