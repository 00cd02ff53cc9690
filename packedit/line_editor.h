// The one-line editor with which the sysop types a pack's description and
// the path of its archive.
#pragma once

#include <cstdint>

#include "counted_string.h"

namespace packedit {

struct KeyCode {
  std::uint8_t key;   // 0 for an extended key
  std::uint8_t scan;  // the scan code of an extended key, else 0
};

// One key from the keyboard as a pair of bytes.
KeyCode ReadKeyCode();

void ShowEditCursor();  // the normal underline cursor, scan lines 6 to 7
void HideEditCursor();  // start line 20 below end line 0: no cursor at all

// Shows `value` at the cursor and edits it until Enter. The first accepted
// key decides the fate of the old value: Enter keeps it, Backspace trims it,
// a printable key (32 to 254) replaces it. Nothing but Backspace, Enter and
// printable keys has any effect; typing stops at `limit` characters. The
// field stays on the cursor's row: a value longer than the row shows its end.
String255 EditLine(String255 value, std::uint8_t limit);

}  // namespace packedit
