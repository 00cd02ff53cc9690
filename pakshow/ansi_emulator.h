// The door's own interpreter of the ANSI stream it sends: every byte is drawn
// on the local console. It keeps no screen of its own and asks the console
// for the cursor.
#pragma once

#include <cstdint>

#include "counted_string.h"

struct AnsiState {
  CountedString<255> Pending;  // the escape sequence received so far
  std::int16_t SavedRow = -1, SavedCol = -1;
  std::int16_t Fore = 7, Back = 0;
  bool Bold = false, Blink = false, Reverse = false, AttrChanged = false;
};

// The emulator's whole state, one place a test can reset.
extern AnsiState Ansi;
// Lines written, read and set by the paged display.
extern std::int16_t LineCount;

void AnsiInit();
void AnsiWrite(std::uint8_t c);
