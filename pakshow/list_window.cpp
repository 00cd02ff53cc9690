#include "list_window.h"

#include <cstdint>

#include "console.h"
#include "csi.h"
#include "door_console.h"
#include "fossil_driver.h"

namespace {

constexpr int kWindowRows = 6;
constexpr int kFirstWindowScreenRow = 16;
constexpr int kRowTextColumn = 6;

constexpr csi::Sequence kSelectedRowColour = csi::Sgr({1, 34});
constexpr csi::Sequence kOtherRowColour = csi::Sgr({1, 37});

constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kEsc = 27;
constexpr std::uint8_t kUp = 72;    // "H", also the scan code of the local Up arrow
constexpr std::uint8_t kDown = 80;  // "P", also the scan code of the local Down arrow

// Long enough for the rest of a cursor key sent by the caller to arrive; the
// wait ends as soon as it is there.
constexpr int kEscapeWaitMs = 100;

enum class ListCommand { kUp, kDown, kOpen, kLeave, kNothing };

struct ListWindow {
  int selected_row = 0;  // window row of the highlight, 0 to 5
  int top = 0;           // list row shown on the first window row
  int Selected() const { return top + selected_row; }
};

ListCommand AfterEscape() {
  FlushToCaller();
  fossil::DelayUntilInput(kEscapeWaitMs);
  const std::uint8_t key = KeyWaiting() ? GetKey() : kEsc;
  if (key != '[') return ListCommand::kLeave;
  switch (GetKey()) {
    case 'A': return ListCommand::kUp;
    case 'B': return ListCommand::kDown;
    default: return ListCommand::kNothing;
  }
}

// Reads keys until Enter, Esc, "H" or "P" comes.
ListCommand ReadListCommand() {
  for (;;) {
    switch (GetKey()) {
      case kEnter: return ListCommand::kOpen;
      case kUp: return ListCommand::kUp;
      case kDown: return ListCommand::kDown;
      case kEsc: return AfterEscape();
      default: break;  // 0 (no key yet) and every other key are ignored
    }
  }
}

String255 ErasedLine(int screen_row) {
  String255 text = csi::CursorPosition(screen_row, kRowTextColumn).View();
  text += csi::EraseLine();
  return text;
}

void DrawWindow(const ListRows& rows, const ListWindow& window) {
  if (rows.erase_window_first) {
    for (int i = 0; i < kWindowRows; ++i) SendString(ErasedLine(kFirstWindowScreenRow + i));
  }
  for (int i = 0; i < kWindowRows; ++i) {
    SendString((i == window.selected_row ? kSelectedRowColour : kOtherRowColour).View());
    const int row = window.top + i;
    if (row >= rows.count || !rows.filled(row)) continue;
    String255 line = ErasedLine(kFirstWindowScreenRow + i);
    line += rows.text(row).View();
    SendString(line);
  }
}

void MoveUp(ListWindow& window) {
  if (window.Selected() <= 0) return;
  if (window.selected_row > 0) {
    --window.selected_row;
  } else {
    --window.top;
  }
}

void MoveDown(const ListRows& rows, ListWindow& window) {
  const int below = window.Selected() + 1;
  if (below >= rows.count || !rows.filled(below)) return;
  if (window.selected_row < kWindowRows - 1) {
    ++window.selected_row;
  } else {
    ++window.top;
  }
}

}  // namespace

void RunListWindow(const ListRows& rows) {
  ListWindow window;
  for (bool done = false; !done;) {
    DrawWindow(rows, window);
    switch (ReadListCommand()) {
      case ListCommand::kUp: MoveUp(window); break;
      case ListCommand::kDown: MoveDown(rows, window); break;
      case ListCommand::kOpen: rows.open(window.Selected()); break;
      case ListCommand::kLeave: done = true; break;
      case ListCommand::kNothing: break;
    }
  }
}
