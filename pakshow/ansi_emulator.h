// The door's own interpreter of the ANSI stream it sends: every byte is drawn
// on the local console. It keeps no screen of its own and asks the console
// for the cursor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "counted_string.h"

struct AnsiState {
  CountedString<255> Pending;  // the escape sequence received so far
  std::int16_t SavedRow = -1, SavedCol = -1;
  std::int16_t Fore = 7, Back = 0;
  bool Bold = false, Blink = false, Reverse = false, AttrChanged = false;
  // The console attribute text is drawn in, worked out from the above once
  // after each SGR rather than for every byte.
  std::uint8_t TextAttr = 0x07;
  bool TextAttrStale = false;
};

// The emulator's whole state, one place a test can reset.
extern AnsiState Ansi;
// Lines written, read and set by the paged display.
extern std::int16_t LineCount;

// A sequence that reaches this many characters (ESC, "[" and 49 parameter
// characters) is shown as text, so Pending never holds more than 50 between bytes.
constexpr std::size_t kAnsiPendingFlushLength = 51;

void AnsiInit();
void AnsiWrite(std::uint8_t c);
// The same as AnsiWrite for each byte in turn, with each run of plain text
// drawn at once: one break check and one present on the console per run.
void AnsiWrite(std::string_view bytes);

// The emulator's inner steps, used by AnsiWrite and open to tests.
// Draws one byte as text or as a control character, in the current colours.
void PutChar(std::uint8_t c);
// Draws each byte of the text with PutChar: how a broken sequence is shown.
void PutString(const CountedString<255>& text);
// Takes the next numeric parameter off Pending, or gives -1 when none is left.
// A number of three or more digits shows Pending and `final_char` as text,
// empties Pending and gives -1.
int NextParam(std::uint8_t final_char);
