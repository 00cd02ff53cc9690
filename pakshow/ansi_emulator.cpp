#include "ansi_emulator.h"

#include <cstring>
#include <string_view>
#include <utility>

#include "console.h"

AnsiState Ansi;
std::int16_t LineCount = 0;

namespace {

constexpr std::uint8_t kEscape = 27;
constexpr int kLastColumn = console::kColumns;
constexpr int kLastRow = console::kRows;
constexpr int kTabWidth = 8;

// SGR 30-37 and 40-47 in ANSI order, as console colours.
constexpr std::int16_t kConsoleColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

bool IsDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }
bool IsParameter(std::uint8_t c) { return IsDigit(c) || c == ';'; }

bool IsFinal(std::uint8_t c) {
  switch (c) {
    case 'A': case 'B': case 'C': case 'D': case 'H': case 'J':
    case 'K': case 'f': case 'm': case 's': case 'u':
      return true;
    default:
      return false;
  }
}

// Pending is filled a byte at a time and emptied after every sequence: both in
// place, as Append and an empty assignment would do it, without a copy.
void AppendPending(std::uint8_t c) {
  CountedString<255>& p = Ansi.Pending;
  const std::size_t length = p.Length();
  if (length == p.kCapacity) return;
  p.chars[length] = static_cast<char>(c);
  p.length = static_cast<std::uint8_t>(length + 1);
}
void ClearPending() { Ansi.Pending.length = 0; }

void AddLines(int n) { LineCount = static_cast<std::int16_t>(LineCount + n); }

void ErasePending(std::size_t from, std::size_t count) {
  CountedString<255>& p = Ansi.Pending;
  const std::size_t length = p.Length();
  std::memmove(p.chars + from, p.chars + from + count, length - from - count);
  p.length = static_cast<std::uint8_t>(length - count);
}

// Empties Pending and shows what it held as plain text. Out of line: the
// parameter bytes of every sequence pass the test for it.
[[gnu::noinline]] void ShowPending() {
  const CountedString<255> text = Ansi.Pending;
  ClearPending();
  PutString(text);
}

// Empties Pending and shows what it held, with `c` behind it, as plain text.
void ShowPendingWith(std::uint8_t c) {
  CountedString<255> text = Ansi.Pending;
  text.Append(static_cast<char>(c));
  ClearPending();
  PutString(text);
}

void ResetAttributes() {
  Ansi.Fore = 7;
  Ansi.Back = 0;
  Ansi.Bold = Ansi.Blink = Ansi.Reverse = false;
}

// A parameter that is missing or 0 counts as 1 for the cursor moves.
int CountOrOne(std::uint8_t final_char) {
  const int n = NextParam(final_char);
  return n == -1 ? 1 : n;
}

// ED 0 and 1: whole rows, by clearing a window of them.
void EraseRows(int top, int bottom, int x, int y) {
  console::Window(1, top, kLastColumn, bottom);
  console::TextBackground(0);
  console::ClrScr();
  console::Window(1, 1, kLastColumn, kLastRow);
  console::GotoXY(x, y);
  LineCount = static_cast<std::int16_t>(y);
}

void SelectGraphicRendition() {
  if (Ansi.Pending.View() == "\x1B[") ResetAttributes();
  for (int n = NextParam('m'); n != -1; n = NextParam('m')) {
    if (n == 0) {
      ResetAttributes();
    } else if (n == 1) {
      Ansi.Bold = true;
    } else if (n == 5) {
      Ansi.Blink = true;
    } else if (n == 7) {
      Ansi.Reverse = true;
    } else if (n >= 30 && n <= 37) {
      Ansi.Fore = kConsoleColour[n - 30];
    } else if (n >= 40 && n <= 47) {
      Ansi.Back = kConsoleColour[n - 40];
    }
    if (n == 1 || n == 5 || n == 7 || (n >= 30 && n <= 47)) Ansi.AttrChanged = true;
  }
}

void CarryOutFinal(std::uint8_t final_char) {
  const int x = console::WhereX();
  const int y = console::WhereY();
  switch (final_char) {
    case 'A': {
      const int n = CountOrOne(final_char);
      console::GotoXY(x, y - n >= 1 ? y - n : 1);
      AddLines(-n);
      break;
    }
    case 'B': {
      const int n = CountOrOne(final_char);
      AddLines(n);
      console::GotoXY(x, y + n > kLastRow ? kLastRow : y + n);
      break;
    }
    case 'C': {
      const int n = CountOrOne(final_char);
      console::GotoXY(x + n > kLastColumn ? kLastColumn : x + n, y);
      break;
    }
    case 'D': {
      const int n = CountOrOne(final_char);
      console::GotoXY(x - n < 1 ? 1 : x - n, y);
      break;
    }
    case 'H':
    case 'f': {
      int row = NextParam(final_char);
      int column = NextParam(final_char);
      if (row < 1) row = 1;
      if (column < 1) column = 1;
      // A position off the screen is dropped, not clamped.
      if (column <= kLastColumn && row <= kLastRow) {
        console::GotoXY(column, row);
        LineCount = static_cast<std::int16_t>(row);
      }
      break;
    }
    case 'J': {
      const int n = NextParam(final_char);
      if (n == 2) {
        console::TextBackground(0);
        console::ClrScr();
        console::GotoXY(1, 1);
      } else if (n == 0) {
        EraseRows(y, kLastRow, x, y);
      } else if (n == 1) {
        EraseRows(1, y, x, y);
      }
      break;
    }
    case 'K':
      console::TextBackground(0);
      console::ClrEol();
      break;
    case 'm':
      SelectGraphicRendition();
      break;
    case 's':
      Ansi.SavedRow = static_cast<std::int16_t>(y);
      Ansi.SavedCol = static_cast<std::int16_t>(x);
      break;
    case 'u':
      if (Ansi.SavedRow != -1) {
        console::GotoXY(Ansi.SavedCol, Ansi.SavedRow);
        LineCount = Ansi.SavedRow;
      }
      Ansi.SavedRow = -1;
      Ansi.SavedCol = -1;
      break;
    default:
      break;
  }
  ClearPending();
}

void Backspace() {
  const int x = console::WhereX();
  const int y = console::WhereY();
  if (x > 1) {
    console::Write("\b \b");
  } else if (y > 1) {
    // The space in column 80 wraps the cursor, so it is put back afterwards.
    console::GotoXY(kLastColumn, y - 1);
    console::Write(' ');
    console::GotoXY(kLastColumn, y - 1);
  }
}

void Tab() {
  int column = console::WhereX();
  if (column < kLastColumn) column = (column / kTabWidth + 1) * kTabWidth;
  if (column >= kLastColumn) column = 1;
  console::GotoXY(column, console::WhereY());
  if (column == 1) {
    console::NewLine();
    AddLines(1);
  }
}

}  // namespace

void AnsiInit() { Ansi = AnsiState{}; }

void PutChar(std::uint8_t c) {
  if (Ansi.AttrChanged) [[unlikely]] {
    if (Ansi.Bold) Ansi.Fore |= 8;
    if (Ansi.Blink) Ansi.Fore |= 16;
    if (Ansi.Reverse) std::swap(Ansi.Fore, Ansi.Back);
    Ansi.AttrChanged = false;
  }
  // What TextColor(Fore) and then TextBackground(Back) leave, in one call.
  std::uint8_t attr = static_cast<std::uint8_t>((Ansi.Fore & 0x0F) | ((Ansi.Back & 7) << 4));
  if (Ansi.Fore & 0x10) attr |= 0x80;
  console::SetTextAttr(attr);
  // Most bytes are text; the control bytes below are told apart from it with one test.
  if (c < 7 || c > 13) [[likely]] {
    console::Write(c);
    return;
  }
  switch (c) {
    case 7:
      console::Sound(2000);
      console::Delay(75);
      console::NoSound();
      break;
    case 8:
      Backspace();
      break;
    case 9:
      Tab();
      break;
    case 10:
      // The row scrolled in at the bottom comes up black.
      console::TextBackground(0);
      console::Write(c);
      break;
    case 11:
      console::GotoXY(1, 1);
      break;
    case 12:
      console::TextBackground(0);
      console::ClrScr();
      console::GotoXY(1, 1);
      break;
    case 13:
      console::Write(c);
      AddLines(1);
      break;
  }
}

void PutString(const CountedString<255>& text) {
  for (char c : text.View()) PutChar(static_cast<std::uint8_t>(c));
}

int NextParam(std::uint8_t final_char) {
  CountedString<255>& p = Ansi.Pending;
  const std::size_t length = p.Length();
  bool any_digit = false;
  for (std::size_t i = 2; i < length && !any_digit; ++i) any_digit = IsDigit(static_cast<std::uint8_t>(p[i]));
  if (!any_digit) return -1;
  if (p[2] == ';') {
    ErasePending(2, 1);
    return 0;
  }
  std::size_t collected = 1;
  while (collected < 3 && 2 + collected < length && IsDigit(static_cast<std::uint8_t>(p[2 + collected]))) ++collected;
  if (collected == 3) {
    // Three digits or more: no parameter this emulator takes; shown as text.
    ShowPendingWith(final_char);
    return -1;
  }
  int value = 0;
  for (std::size_t i = 0; i < collected; ++i) value = value * 10 + (p[2 + i] - '0');
  ErasePending(2, collected);
  if (p.Length() > 2 && p[2] == ';') ErasePending(2, 1);
  return value;
}

void AnsiWrite(std::uint8_t c) {
  CountedString<255>& p = Ansi.Pending;
  if (p.Empty()) [[likely]] {
    if (c == kEscape) [[unlikely]] {
      AppendPending(c);
    } else {
      PutChar(c);
    }
    return;
  }
  if (p.Length() == 1) {
    if (c == '[') {
      AppendPending(c);
    } else {
      ShowPendingWith(c);
    }
    return;
  }
  if (IsParameter(c)) {
    AppendPending(c);
    if (p.Length() >= kAnsiPendingFlushLength) [[unlikely]] ShowPending();
    return;
  }
  if (IsFinal(c)) {
    CarryOutFinal(c);
    return;
  }
  // ESC, a second "[", or any other byte breaks the sequence.
  ShowPendingWith(c);
}
