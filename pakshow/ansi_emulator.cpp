#include "ansi_emulator.h"

#include <array>
#include <cstring>
#include <string_view>
#include <utility>

#include "console.h"
#include "csi.h"

AnsiState Ansi;
std::int16_t LineCount = 0;

namespace {

constexpr std::uint8_t kEscape = 27;
constexpr int kLastColumn = console::kColumns;
constexpr int kLastRow = console::kRows;
constexpr int kTabWidth = 8;
// The most parameter characters Pending holds without being shown as text.
constexpr std::ptrdiff_t kLongestPending = static_cast<std::ptrdiff_t>(kAnsiPendingFlushLength) - 3;

// SGR 30-37 and 40-47 in ANSI order, as console colours.
constexpr std::int16_t kConsoleColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Text that PutChar hands to the console as a glyph, and that does not start a sequence.
constexpr bool IsPlainText(std::uint8_t c) { return (c < 7 || c > 13) && c != kEscape; }
constexpr console::GlyphStops kTextStops = [] {
  console::GlyphStops stops{};
  for (int c = 0; c < 256; ++c) stops[static_cast<std::size_t>(c)] = !IsPlainText(static_cast<std::uint8_t>(c));
  return stops;
}();
static_assert(kTextStops[7] && kTextStops[8] && kTextStops[10] && kTextStops[13]);

constexpr bool IsDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }
// A table: every parameter byte of every sequence passes this test.
constexpr auto kParameter = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) table[static_cast<std::size_t>(c)] = IsDigit(static_cast<std::uint8_t>(c)) || c == ';';
  return table;
}();
bool IsParameter(std::uint8_t c) { return kParameter[c]; }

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
// Bytes appended to an empty Pending at once; fewer than kAnsiPendingFlushLength.
void AppendPendingRun(const std::uint8_t* bytes, std::size_t count) {
  std::memcpy(Ansi.Pending.chars, bytes, count);
  Ansi.Pending.length = static_cast<std::uint8_t>(count);
}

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

// The parameters of a sequence (ESC, "[" and the parameter characters, as in
// Pending), taken left to right as NextParam takes them off Pending but read
// in place: the sequence is neither scanned again nor moved for each one.
class ParamReader {
 public:
  explicit ParamReader(std::string_view sequence) : sequence_(sequence) {
    for (std::size_t i = sequence_.size(); i > 2 && digits_end_ == 0; --i)
      if (IsDigit(static_cast<std::uint8_t>(sequence_[i - 1]))) digits_end_ = i;
  }
  // The next parameter, or -1 when no digit is left; a number of three or more
  // digits shows the sequence from there with `final_char` as text.
  int Next(std::uint8_t final_char) {
    if (position_ >= digits_end_) return -1;
    if (sequence_[position_] == ';') {
      ++position_;
      return 0;
    }
    const std::size_t length = sequence_.size();
    std::size_t collected = 1;
    while (collected < 3 && position_ + collected < length && IsDigit(static_cast<std::uint8_t>(sequence_[position_ + collected])))
      ++collected;
    if (collected == 3) {
      // Three digits or more: no parameter this emulator takes; shown as text.
      ShowRestWith(final_char);
      return -1;
    }
    int value = 0;
    for (std::size_t i = 0; i < collected; ++i) value = value * 10 + (sequence_[position_ + i] - '0');
    position_ += collected;
    if (position_ < length && sequence_[position_] == ';') ++position_;
    return value;
  }
  // The characters after "ESC [" taken so far.
  std::size_t Taken() const { return position_ - 2; }

 private:
  // What Pending would hold with the parameters taken erased, with the final.
  void ShowRestWith(std::uint8_t final_char) {
    CountedString<255> text = sequence_.substr(0, 2);
    text.Append(sequence_.substr(position_));
    text.Append(static_cast<char>(final_char));
    ClearPending();
    position_ = digits_end_ = 0;
    PutString(text);
  }

  const std::string_view sequence_;
  std::size_t position_ = 2;
  std::size_t digits_end_ = 0;  // one past the last digit of Pending; 0: none after "ESC ["
};

// A parameter that is missing or 0 counts as 1 for the cursor moves.
int CountOrOne(ParamReader& params, std::uint8_t final_char) {
  const int n = params.Next(final_char);
  return n == -1 ? 1 : n;
}

// The sequence's own kinds below: each gets the sequence (ESC, "[" and the
// parameter characters, in Pending or still in the stream) and its final
// byte. A move reads the cursor before its parameters: a number of three
// digits shows the sequence as text first, and the move starts from where
// the cursor was before that text.

// Marks the attribute stale first: a number of three digits shows text midway,
// in the colours set so far.
void SelectGraphicRendition(std::string_view sequence, std::uint8_t final_char) {
  Ansi.TextAttrStale = true;
  if (sequence == csi::kIntroducer) ResetAttributes();
  ParamReader params(sequence);
  for (int n = params.Next(final_char); n != -1; n = params.Next(final_char)) {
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

void CursorUp(std::string_view sequence, std::uint8_t final_char) {
  const int x = console::WhereX();
  const int y = console::WhereY();
  ParamReader params(sequence);
  const int n = CountOrOne(params, final_char);
  console::GotoXY(x, y - n >= 1 ? y - n : 1);
  AddLines(-n);
}

void CursorDown(std::string_view sequence, std::uint8_t final_char) {
  const int x = console::WhereX();
  const int y = console::WhereY();
  ParamReader params(sequence);
  const int n = CountOrOne(params, final_char);
  AddLines(n);
  console::GotoXY(x, y + n > kLastRow ? kLastRow : y + n);
}

void CursorRight(std::string_view sequence, std::uint8_t final_char) {
  const int x = console::WhereX();
  const int y = console::WhereY();
  ParamReader params(sequence);
  const int n = CountOrOne(params, final_char);
  console::GotoXY(x + n > kLastColumn ? kLastColumn : x + n, y);
}

void CursorLeft(std::string_view sequence, std::uint8_t final_char) {
  const int x = console::WhereX();
  const int y = console::WhereY();
  ParamReader params(sequence);
  const int n = CountOrOne(params, final_char);
  console::GotoXY(x - n < 1 ? 1 : x - n, y);
}

void CursorPosition(std::string_view sequence, std::uint8_t final_char) {
  ParamReader params(sequence);
  int row = params.Next(final_char);
  int column = params.Next(final_char);
  if (row < 1) row = 1;
  if (column < 1) column = 1;
  // A position off the screen is dropped, not clamped.
  if (column <= kLastColumn && row <= kLastRow) {
    console::GotoXY(column, row);
    LineCount = static_cast<std::int16_t>(row);
  }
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

void EraseInPage(std::string_view sequence, std::uint8_t final_char) {
  const int x = console::WhereX();
  const int y = console::WhereY();
  ParamReader params(sequence);
  const int n = params.Next(final_char);
  if (n == 2) {
    console::TextBackground(0);
    console::ClrScr();
    console::GotoXY(1, 1);
  } else if (n == 0) {
    EraseRows(y, kLastRow, x, y);
  } else if (n == 1) {
    EraseRows(1, y, x, y);
  }
}

// Any parameter is ignored: always from the cursor to the end of the line.
void EraseInLine(std::string_view, std::uint8_t) {
  console::TextBackground(0);
  console::ClrEol();
}

void SaveCursor(std::string_view, std::uint8_t) {
  Ansi.SavedRow = static_cast<std::int16_t>(console::WhereY());
  Ansi.SavedCol = static_cast<std::int16_t>(console::WhereX());
}

// Once: a second restore without a save in between does nothing.
void RestoreCursor(std::string_view, std::uint8_t) {
  if (Ansi.SavedRow != -1) {
    console::GotoXY(Ansi.SavedCol, Ansi.SavedRow);
    LineCount = Ansi.SavedRow;
  }
  Ansi.SavedRow = -1;
  Ansi.SavedCol = -1;
}

using CarryOut = void (*)(std::string_view sequence, std::uint8_t final_char);

// Every final byte this emulator takes, once: a byte with no entry here breaks
// the sequence and shows it as text.
constexpr auto kFinals = [] {
  std::array<CarryOut, 256> table{};
  table['A'] = CursorUp;                // CUU - cursor up, ECMA-48 8.3.22
  table['B'] = CursorDown;              // CUD - cursor down, ECMA-48 8.3.19
  table['C'] = CursorRight;             // CUF - cursor right, ECMA-48 8.3.20
  table['D'] = CursorLeft;              // CUB - cursor left, ECMA-48 8.3.18
  table['H'] = CursorPosition;          // CUP - cursor position, ECMA-48 8.3.21
  table['f'] = CursorPosition;          // HVP - character and line position, ECMA-48 8.3.63
  table['J'] = EraseInPage;             // ED - erase in page, ECMA-48 8.3.39
  table['K'] = EraseInLine;             // EL - erase in line, ECMA-48 8.3.41
  table['m'] = SelectGraphicRendition;  // SGR - select graphic rendition, ECMA-48 8.3.117
  // 07/03 and 07/05 are final bytes for private use (ECMA-48 5.4); as ANSI.SYS:
  table['s'] = SaveCursor;     // SCOSC - save cursor position
  table['u'] = RestoreCursor;  // SCORC - restore cursor position
  return table;
}();
bool IsFinal(std::uint8_t c) { return kFinals[c] != nullptr; }

// The sequence, in Pending or still in the stream, with its final byte; Pending
// is empty afterwards.
void CarryOutFinal(std::string_view sequence, std::uint8_t final_char) {
  kFinals[final_char](sequence, final_char);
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

// After an SGR, the next byte drawn folds bold, blink and reverse into the
// colours (as they stay) and works out the attribute; every byte sets it.
[[gnu::noinline]] void RefreshTextAttr() {
  if (Ansi.AttrChanged) {
    if (Ansi.Bold) Ansi.Fore |= 8;
    if (Ansi.Blink) Ansi.Fore |= 16;
    if (Ansi.Reverse) std::swap(Ansi.Fore, Ansi.Back);
    Ansi.AttrChanged = false;
  }
  // What TextColor(Fore) and then TextBackground(Back) leave, in one call.
  std::uint8_t attr = static_cast<std::uint8_t>((Ansi.Fore & 0x0F) | ((Ansi.Back & 7) << 4));
  if (Ansi.Fore & 0x10) attr |= 0x80;
  Ansi.TextAttr = attr;
  Ansi.TextAttrStale = false;
}

inline void SetTextAttrFromSgr() {
  if (Ansi.TextAttrStale) [[unlikely]] RefreshTextAttr();
  console::SetTextAttr(Ansi.TextAttr);
}

}  // namespace

void AnsiInit() { Ansi = AnsiState{}; }

void PutChar(std::uint8_t c) {
  SetTextAttrFromSgr();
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
  ParamReader params(Ansi.Pending.View());
  const int value = params.Next(final_char);
  if (params.Taken() > 0 && !Ansi.Pending.Empty()) ErasePending(2, params.Taken());
  return value;
}

namespace {

// One byte of the stream; AnsiWrite of a byte and of a run of them both come here.
[[gnu::always_inline]] inline void WriteByte(std::uint8_t c) {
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
    CarryOutFinal(p.View(), c);
    return;
  }
  // ESC, a second "[", or any other byte breaks the sequence.
  ShowPendingWith(c);
}

}  // namespace

void AnsiWrite(std::uint8_t c) { WriteByte(c); }

void AnsiWrite(std::string_view bytes) {
  const auto* next = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto* const end = next + bytes.size();
  while (next != end) {
    if (Ansi.Pending.Empty() && !kTextStops[*next]) {
      SetTextAttrFromSgr();
      next += console::WriteGlyphs(std::string_view(reinterpret_cast<const char*>(next), static_cast<std::size_t>(end - next)), kTextStops);
      continue;
    }
    if (Ansi.Pending.Empty() && *next == kEscape && end - next > 1 && next[1] == '[') {
      // ESC, "[" and the parameters go into Pending at once, as byte by byte
      // while they stay short of the length that shows them as text; the byte
      // after them is taken as ever.
      const auto* parameters = next + 2;
      const auto* const limit = end - parameters < kLongestPending ? end : parameters + kLongestPending;
      const auto* after = parameters;
      while (after != limit && IsParameter(*after)) ++after;
      if (after != end && IsFinal(*after)) {
        CarryOutFinal(std::string_view(reinterpret_cast<const char*>(next), static_cast<std::size_t>(after - next)), *after);
        next = after + 1;
        continue;
      }
      if (after != limit || limit == end) {
        AppendPendingRun(next, static_cast<std::size_t>(after - next));
        next = after;
        continue;
      }
    }
    WriteByte(*next++);
  }
}
