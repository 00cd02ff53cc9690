#include "pack_editor.h"

#include <string_view>

#include "bios_video.h"
#include "console.h"
#include "dos_error.h"
#include "file_exists.h"
#include "line_editor.h"
#include "pack_list_file.h"
#include "shell.h"

namespace packedit {
namespace {

constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kEscape = 27;
constexpr std::uint8_t kShellKey = 'D';  // also F10, scan code 68
constexpr std::uint8_t kUpKey = 'H';     // also Up, scan code 72
constexpr std::uint8_t kDownKey = 'P';   // also Down, scan code 80
constexpr std::uint8_t kLastSlot = 99;

// The list rows, 0-based for the BIOS: rows 2 to 20 across the whole width.
constexpr int kScrollUpperRow = kFirstListRow - 1;
constexpr int kScrollLowerRow = kFirstListRow + kListRows - 2;
constexpr int kScrollRightColumn = console::kColumns - 1;
constexpr std::uint8_t kScrollFill = 0x01;

EditorState state;

void ScrollListUp() { ScrollUp(1, kScrollFill, kScrollUpperRow, 0, kScrollLowerRow, kScrollRightColumn); }
void ScrollListDown() { ScrollDown(1, kScrollFill, kScrollUpperRow, 0, kScrollLowerRow, kScrollRightColumn); }

std::uint8_t UpCase(std::uint8_t key) { return key >= 'a' && key <= 'z' ? static_cast<std::uint8_t>(key - 32) : key; }

// An extended key arrives as 0, which is dropped here, and then its scan
// code, which is taken like a typed character.
std::uint8_t ReadCommandKey() {
  for (;;) {
    const std::uint8_t key = UpCase(console::ReadKey());
    if (key == kEnter || key == kEscape || key == kShellKey || key == kUpKey || key == kDownKey) return key;
  }
}

void SelectionDown() {
  if (state.Current >= kLastSlot) return;
  if (state.Current - state.Top >= kListRows - 1) {
    ScrollListUp();
    ++state.Top;
  }
  DrawListRow(state.Current, kListColour);
  ++state.Current;
  DrawListRow(state.Current, kSelectedColour);
}

void SelectionUp() {
  if (state.Current == 0) return;
  if (state.Current == state.Top) {
    ScrollListDown();
    --state.Top;
  }
  DrawListRow(state.Current, kListColour);
  --state.Current;
  DrawListRow(state.Current, kSelectedColour);
}

// The prompts and the field are written in the colour in effect, which the
// selected row or the help line left at 9. Rows 21 and 22 are never cleared.
void EditSelectedSlot() {
  PackEntry& entry = state.list[state.Current];
  console::GotoXY(kTextColumn, kPromptRow);
  console::Write(kDescriptionPrompt);
  console::GotoXY(kTextColumn, kFieldRow);
  entry.description = EditLine(entry.description, kDescriptionLimit);

  console::GotoXY(kTextColumn, kPromptRow);
  console::Write(kPathPrompt);
  console::GotoXY(kTextColumn, kFieldRow);
  entry.path = EditLine(entry.path, kPathLimit);

  if (!FileExists(entry.path.View())) {
    console::GotoXY(kTextColumn, kPromptRow);
    console::WriteLn(kFileNotFoundWarning);
    state.last_key = console::ReadKey();  // not converted: an Esc here ends the loop
  }
}

void DrawStartScreen() {
  console::ClrScr();
  for (std::uint8_t slot = 0; slot < kListRows; ++slot) DrawListRow(slot, kListColour);
  state.Top = 0;
  state.Current = 0;
  DrawListRow(0, kSelectedColour);
  console::GotoXY(kTextColumn, kHelpRow);
  console::Write(kHelpLine);
}

}  // namespace

EditorState& Editor() { return state; }
void ResetEditor() { state = EditorState{}; }

void ScrollUp(int lines, std::uint8_t attr, int upper_row, int left_column, int lower_row, int right_column) {
  bios::ScrollUp(lines, attr, upper_row, left_column, lower_row, right_column);
}

void ScrollDown(int lines, std::uint8_t attr, int upper_row, int left_column, int lower_row, int right_column) {
  bios::ScrollDown(lines, attr, upper_row, left_column, lower_row, right_column);
}

void DrawListRow(std::uint8_t slot, std::uint8_t colour) {
  char number[3];
  std::size_t digits = 0;
  if (slot >= 10) number[digits++] = static_cast<char>('0' + slot / 10);
  number[digits++] = static_cast<char>('0' + slot % 10);

  console::GotoXY(kTextColumn, slot - state.Top + kFirstListRow);
  console::TextColor(colour);
  console::Write(std::string_view(number, digits));
  console::Write(" - ");
  console::Write(state.list[slot].description.View());
}

int RunPackEditor() {
  RemoveSaveLeftovers();
  ReadPackList(state.list);
  DrawStartScreen();

  do {
    state.last_key = ReadCommandKey();
    switch (state.last_key) {
      case kShellKey:
        ShellToDos();
        break;
      case kDownKey:
        SelectionDown();
        break;
      case kUpKey:
        SelectionUp();
        break;
      case kEnter:
        EditSelectedSlot();
        break;
      default:  // Esc
        break;
    }
  } while (state.last_key != kEscape);

  dos::Check(WritePackList(state.list));
  return 0;
}

}  // namespace packedit
