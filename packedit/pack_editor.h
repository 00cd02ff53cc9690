// The sysop's editor for packs.dat: the 100 slots as a scrolling list on
// rows 2 to 20, the slot's description and archive path edited on rows 21
// and 22, and the list written back when the sysop leaves with Esc.
#pragma once

#include <cstdint>

#include "pack_entry.h"

namespace packedit {

constexpr std::uint8_t kListColour = 7;
constexpr std::uint8_t kSelectedColour = 9;
constexpr int kTextColumn = 5;
constexpr int kFirstListRow = 2;
constexpr int kListRows = 19;
constexpr int kPromptRow = 21;
constexpr int kFieldRow = 22;
constexpr int kHelpRow = 24;
constexpr std::uint8_t kDescriptionLimit = 60;
constexpr std::uint8_t kPathLimit = 255;

constexpr const char* kHelpLine = "USE UP/DOWN; ENTER TO EDIT; ESC TO QUIT; 'D' TO SHELL TO DOS";
constexpr const char* kDescriptionPrompt = "Description of pack: ";
constexpr const char* kPathPrompt = "Full path/filename of pack: ";
constexpr const char* kFileNotFoundWarning = "*WARNING* file not found - press a key to continue";

// Everything the editor keeps, zeroed at start as the program's globals are.
struct EditorState {
  PackList list{};
  std::uint8_t Current = 0;   // the selected slot, 0 to 99
  std::uint8_t Top = 0;       // the slot on row 2; Current - Top is 0 to 18
  std::uint8_t last_key = 0;  // tested at the end of every pass of the loop
};
EditorState& Editor();
void ResetEditor();

// BIOS window scroll by `lines` (0-based rows and columns); the entering
// rows are blank in `attr`.
void ScrollUp(int lines, std::uint8_t attr, int upper_row, int left_column, int lower_row, int right_column);
void ScrollDown(int lines, std::uint8_t attr, int upper_row, int left_column, int lower_row, int right_column);

// The slot's number, " - " and its description, written from column 5 of the
// slot's list row over whatever the row held.
void DrawListRow(std::uint8_t slot, std::uint8_t colour);

// Removes the new lists that killed saves left beside packs.dat, loads it,
// runs the list until Esc and saves. A failed save ends the
// program with its I/O error; otherwise the exit code is 0.
int RunPackEditor();

}  // namespace packedit
