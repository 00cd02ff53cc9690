// The 80x25 colour text console of the PC: the one place through which the
// programs write text, move the cursor, set colours, wait and read keys.
// Positions are 1-based, column first, relative to the current window.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "video_memory.h"

namespace console {

constexpr int kColumns = video::kColumns;
constexpr int kRows = video::kRows;
constexpr std::size_t kMaxLineInput = 126;

// Text output at the cursor in the current attribute. Byte 7 beeps, 8 moves one
// column left (not past column 1), 10 moves one row down, 13 goes to column 1;
// every other byte is drawn as its code page 437 glyph. After the window's last
// column the cursor goes to column 1 of the next row; below its last row the
// window scrolls up and the new row is filled with spaces in the current attribute.
void Write(std::uint8_t c);
void Write(std::string_view text);
// The bytes of `text` up to the first one `stops` holds, drawn as Write draws
// them, with one break check and one present; gives how many. `stops` must
// hold 7, 8, 10 and 13: every byte drawn is a glyph.
using GlyphStops = std::array<bool, 256>;
std::size_t WriteGlyphs(std::string_view text, const GlyphStops& stops);
void WriteLn(std::string_view text = {});  // the text, then CR LF
void NewLine();

void GotoXY(int column, int row);  // outside the window: ignored
int WhereX();
int WhereY();

void TextColor(int foreground);      // 0-15; 16 and above also set blink
void TextBackground(int background);  // 0-7
std::uint8_t TextAttr();
void SetTextAttr(std::uint8_t attr);

void ClrScr();  // window filled with spaces in the current attribute, cursor to its top-left
void ClrEol();  // from the cursor to the end of the window's row
void Window(int left, int top, int right, int bottom);  // cursor to its top-left; invalid: ignored

struct WindowRect {
  int left, top, right, bottom;  // 1-based screen columns and rows
};
WindowRect CurrentWindow();

void Delay(int milliseconds);
void Sound(int hertz);
void NoSound();

bool KeyPressed();
// One key; an extended key gives 0 and then its scan code on the next call.
std::uint8_t ReadKey();
// One line with echo: at most 126 characters, Backspace, Esc (erases what was
// typed) and Enter (the cursor goes to column 1 of the next row).
std::string ReadLine();

// Where keys enter: the back ends push what they decode, tests push scripted keys.
void PushKey(std::uint8_t key);
void PushKeys(std::string_view keys);
void PushExtendedKey(std::uint8_t scan_code);
// Ctrl+Break on the local keyboard: the next console input or output writes
// "^C" and a new line and ends the program with exit code 255.
void SignalBreak();

// Makes the screen current on the back end now (before a child runs, at exit).
void Flush();

// Back to the power-on state: whole-screen window, cursor at (1,1), attribute 7,
// empty key buffer, no break pending. Video memory, cursor shape, DAC, the
// event loop's record of a hang-up and the headless back end's clock and
// records are reset too; which back end is installed stays as it is.
void Reset();

}  // namespace console
