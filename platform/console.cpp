#include "console.h"

#include <cstdio>
#include <cstdlib>
#include <deque>

#include "bios_video.h"
#include "console_backend.h"
#include "headless_backend.h"
#include "program.h"
#include "vga_dac.h"
#include "video_memory.h"

namespace console {
namespace {

constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kEscape = 27;

struct ConsoleState {
  WindowRect window{1, 1, kColumns, kRows};
  int column = 1;  // the cursor, in screen coordinates
  int row = 1;
  std::uint8_t attr = 0x07;
  std::deque<std::uint8_t> keys;
  bool break_pending = false;
  bool breaking = false;  // writing the "^C" of a break
};

ConsoleState state;

// A console with no back end would have no clock and no keyboard: a fault
// of the program, which ends here, in every build.
[[noreturn, gnu::cold]] void NoBackendInstalled() {
  std::fputs("console: used with no back end installed (a program installs one at its start, a test the headless one)\n",
             stderr);
  std::abort();
}

// In place of a back end while none is installed: every call ends the
// process. No null check on the way, then, not even for each byte written.
class NoBackend final : public Backend {
 public:
  void Present(bool) override { NoBackendInstalled(); }
  bool WaitForInput(int) override { NoBackendInstalled(); }
  void Sleep(int) override { NoBackendInstalled(); }
  std::uint64_t NowMilliseconds() override { NoBackendInstalled(); }
  void Tone(int) override { NoBackendInstalled(); }
  void Bell() override { NoBackendInstalled(); }
  void ReleaseTerminal() override { NoBackendInstalled(); }
  void ReclaimTerminal() override { NoBackendInstalled(); }
  void Restore() override { NoBackendInstalled(); }
};

NoBackend no_backend;
Backend* backend = &no_backend;

void ScrollWindowUp() {
  const WindowRect& w = state.window;
  bios::ScrollUp(1, state.attr, w.top - 1, w.left - 1, w.bottom - 1, w.right - 1);
}

void LineFeed() {
  if (state.row < state.window.bottom) {
    ++state.row;
  } else {
    ScrollWindowUp();
  }
}

// Inline, as PutGlyph: every glyph of the door's output comes through here.
[[gnu::always_inline]] inline void PutCell(int column, int row, std::uint8_t c) {
  video::Char(column, row) = c;
  video::Attr(column, row) = state.attr;
  video::MarkWritten(column, row);
}

[[gnu::always_inline]] inline void PutGlyph(std::uint8_t c) {
  PutCell(state.column, state.row, c);
  if (++state.column > state.window.right) [[unlikely]] {
    state.column = state.window.left;
    LineFeed();
  }
}

// The control characters the console acts on: BEL, BS, LF and CR.
constexpr std::uint32_t kControlBits = (1u << 7) | (1u << 8) | (1u << 10) | (1u << 13);
constexpr bool IsControl(std::uint8_t c) { return c <= 13 && ((kControlBits >> c) & 1u) != 0; }

// One of the control characters, as the console acts on it.
void PutControl(std::uint8_t c) {
  switch (c) {
    case 7:
      CurrentBackend().Bell();
      break;
    case 8:
      if (state.column > state.window.left) --state.column;
      break;
    case 10:
      LineFeed();
      break;
    case 13:
      state.column = state.window.left;
      break;
  }
}

constexpr GlyphStops kControlStops = [] {
  GlyphStops stops{};
  for (int c = 0; c < 256; ++c) stops[static_cast<std::size_t>(c)] = IsControl(static_cast<std::uint8_t>(c));
  return stops;
}();

// Glyphs from `next` up to the first byte `stops` holds or `end`, a stretch
// of the cursor's row at a time, each stretch marked written at once. Gives
// where it stopped.
const std::uint8_t* DrawGlyphs(const std::uint8_t* next, const std::uint8_t* end, const GlyphStops& stops) {
  while (next != end && !stops[*next]) {
    const std::size_t room = static_cast<std::size_t>(state.window.right - state.column + 1);
    const auto* const stretch_end = static_cast<std::size_t>(end - next) < room ? end : next + room;
    std::uint8_t* cell = &video::Char(state.column, state.row);
    const std::uint8_t attr = state.attr;
    const auto* const first = next;
    do {
      cell[0] = *next;
      cell[1] = attr;
      cell += 2;
    } while (++next != stretch_end && !stops[*next]);
    const int column = state.column;
    state.column += static_cast<int>(next - first);
    video::MarkRowWritten(column, state.column - 1, state.row);
    if (state.column > state.window.right) {
      state.column = state.window.left;
      LineFeed();
    }
  }
  return next;
}

// One byte through the control-character rules, without break check or
// present. A glyph, the usual byte, is told apart with one test. Inline, as
// PutGlyph.
[[gnu::always_inline]] inline void PutByte(std::uint8_t c) {
  if (IsControl(c)) [[unlikely]] {
    PutControl(c);
    return;
  }
  PutGlyph(c);
}


// After output the back end may show it. Inline, as Present of the headless
// back end is (the compiler tells it apart without a virtual call): the door
// writes a byte at a time.
void PresentOutput() { backend->Present(false); }

// Ctrl+Break acts at the next console input or output.
void CheckBreak() {
  if (!state.break_pending || state.breaking) [[likely]] return;
  state.break_pending = false;
  state.breaking = true;
  PutByte('^');
  PutByte('C');
  PutByte(13);
  PutByte(10);
  state.breaking = false;
  platform::Exit(255);
}

// Takes back the character echoed last: the cell before the cursor, on the
// row above when the echo had wrapped.
void EraseEcho() {
  if (state.column > state.window.left) {
    --state.column;
  } else if (state.row > state.window.top) {
    --state.row;
    state.column = state.window.right;
  } else {
    return;
  }
  PutCell(state.column, state.row, ' ');
}

}  // namespace

Backend& CurrentBackend() { return *backend; }
void InstallBackend(Backend* b) { backend = b ? b : &no_backend; }

CursorState Cursor() { return CursorState{state.column, state.row, bios::CursorShape()}; }

void Write(std::uint8_t c) {
  CheckBreak();
  PutByte(c);
  PresentOutput();
}

void Write(std::string_view text) {
  CheckBreak();
  const auto* next = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto* const end = next + text.size();
  while (next != end) {
    next = DrawGlyphs(next, end, kControlStops);
    if (next != end) PutControl(*next++);
  }
  PresentOutput();
}

std::size_t WriteGlyphs(std::string_view text, const GlyphStops& stops) {
  CheckBreak();
  const auto* const begin = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto* const end = DrawGlyphs(begin, begin + text.size(), stops);
  PresentOutput();
  return static_cast<std::size_t>(end - begin);
}

void NewLine() {
  CheckBreak();
  PutByte(13);
  PutByte(10);
  PresentOutput();
}

void WriteLn(std::string_view text) {
  Write(text);
  NewLine();
}

void GotoXY(int column, int row) {
  const WindowRect& w = state.window;
  if (column < 1 || row < 1 || column > w.right - w.left + 1 || row > w.bottom - w.top + 1) return;
  state.column = w.left + column - 1;
  state.row = w.top + row - 1;
}

int WhereX() { return state.column - state.window.left + 1; }
int WhereY() { return state.row - state.window.top + 1; }

void TextColor(int foreground) {
  std::uint8_t color = static_cast<std::uint8_t>(foreground & 0x0F);
  if (foreground & 0x10) color |= 0x80;
  state.attr = static_cast<std::uint8_t>((state.attr & 0x70) | color);
}

void TextBackground(int background) {
  state.attr = static_cast<std::uint8_t>((state.attr & 0x8F) | ((background & 7) << 4));
}

std::uint8_t TextAttr() { return state.attr; }
void SetTextAttr(std::uint8_t attr) { state.attr = attr; }

void ClrScr() {
  CheckBreak();
  const WindowRect& w = state.window;
  bios::ScrollUp(0, state.attr, w.top - 1, w.left - 1, w.bottom - 1, w.right - 1);
  state.column = w.left;
  state.row = w.top;
  PresentOutput();
}

void ClrEol() {
  CheckBreak();
  for (int c = state.column; c <= state.window.right; ++c) PutCell(c, state.row, ' ');
  PresentOutput();
}

void Window(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > kColumns || bottom > kRows || left > right || top > bottom) return;
  state.window = WindowRect{left, top, right, bottom};
  state.column = left;
  state.row = top;
}

WindowRect CurrentWindow() { return state.window; }

void Delay(int milliseconds) {
  CurrentBackend().Present(true);
  if (milliseconds > 0) CurrentBackend().Sleep(milliseconds);
}

void Sound(int hertz) { CurrentBackend().Tone(hertz); }
void NoSound() { CurrentBackend().Tone(0); }

bool KeyPressed() {
  CheckBreak();
  if (state.keys.empty()) {
    PresentOutput();
    CurrentBackend().WaitForInput(0);
    CheckBreak();
  }
  return !state.keys.empty();
}

std::uint8_t ReadKey() {
  CheckBreak();
  CurrentBackend().Present(true);
  while (state.keys.empty()) {
    if (!CurrentBackend().WaitForInput(-1)) {
      // No key can ever come: end as the user would with Ctrl+Break.
      state.break_pending = true;
    }
    CheckBreak();
  }
  const std::uint8_t key = state.keys.front();
  state.keys.pop_front();
  return key;
}

std::string ReadLine() {
  std::string line;
  for (;;) {
    const std::uint8_t key = ReadKey();
    if (key == 0) {  // an extended key edits nothing
      ReadKey();
      continue;
    }
    if (key == kEnter) break;
    if (key == kBackspace || key == kEscape) {
      const std::size_t keep = key == kBackspace && !line.empty() ? line.size() - 1 : 0;
      while (line.size() > keep) {
        line.pop_back();
        EraseEcho();
      }
      PresentOutput();
      continue;
    }
    if (key < 32 || line.size() >= kMaxLineInput) continue;
    line.push_back(static_cast<char>(key));
    Write(key);
  }
  NewLine();
  return line;
}

void PushKey(std::uint8_t key) { state.keys.push_back(key); }

void PushKeys(std::string_view keys) {
  for (char c : keys) PushKey(static_cast<std::uint8_t>(c));
}

void PushExtendedKey(std::uint8_t scan_code) {
  PushKey(0);
  PushKey(scan_code);
}

void SignalBreak() { state.break_pending = true; }

void Flush() { CurrentBackend().Present(true); }

void Reset() {
  state = ConsoleState{};
  video::Clear();
  bios::SetCursorShape(bios::kPowerOnCursorShape);
  vga::Reset();
  Headless().Reset();
}

}  // namespace console
