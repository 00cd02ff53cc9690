// The position menu on row 16 of the title screen, with the information page
// and the four position forms behind its entries.
#pragma once

#include <cstdint>
#include <string_view>

#include "form_engine.h"

constexpr int kMenuEntries = 6;
constexpr int kInformationEntry = 5;
constexpr int kExitEntry = 6;
constexpr int kMenuRow = 16;
constexpr int kMenuColumn = 8;

// The row-16 text with `highlighted` (1-6) drawn highlighted.
std::string_view BarText(int highlighted);

struct MenuState {
  int highlighted = 1;
  Position chosen = Position::kNone;
  std::uint8_t last_key = 0;
};
const MenuState& CurrentMenuState();
void ResetPositionMenu();

// Reads one key character into the last key (any key of the program flow).
std::uint8_t ReadLastKey();

// Menu entry, once the title screen has faded in: runs the menu until a
// position's form or Exit ends the program.
[[noreturn]] void RunPositionMenu();
