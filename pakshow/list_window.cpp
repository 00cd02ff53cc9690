#include "list_window.h"

#include "console.h"
#include "door_console.h"

namespace {

constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kEsc = 27;
constexpr std::uint8_t kUp = 72;    // "H", also the scan code of the local Up arrow
constexpr std::uint8_t kDown = 80;  // "P", also the scan code of the local Down arrow

// Long enough for the rest of a cursor key sent by the caller to arrive.
constexpr int kEscapeWaitMs = 100;

ListCommand AfterEscape() {
  FlushToCaller();
  console::Delay(kEscapeWaitMs);
  const std::uint8_t key = KeyWaiting() ? GetKey() : kEsc;
  if (key != '[') return ListCommand::kLeave;
  switch (GetKey()) {
    case 'A': return ListCommand::kUp;
    case 'B': return ListCommand::kDown;
    default: return ListCommand::kNothing;
  }
}

}  // namespace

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

void MoveUp(ListWindow& window) {
  if (window.Selected() <= 0) return;
  if (window.selected_row > 0) {
    --window.selected_row;
  } else {
    --window.top;
  }
}

void MoveDown(ListWindow& window, bool next_row_filled) {
  if (!next_row_filled) return;
  if (window.selected_row < kWindowRows - 1) {
    ++window.selected_row;
  } else {
    ++window.top;
  }
}
