#include "pack_menu.h"

#include "door_console.h"
#include "file_utils.h"
#include "list_window.h"
#include "open_pack.h"
#include "pack_list.h"

namespace {

// Cursor to column 6 of the screen row, then erase to the end of the line.
String255 EraseRowText(int screen_row) {
  String255 text = "\x1B[";
  text += NumberText(screen_row).View();
  text += ";6H";
  text += "\x1B";
  text += "[K";
  return text;
}

void DrawWindow(const ListWindow& window) {
  for (int i = 0; i < kWindowRows; ++i) SendString(EraseRowText(kFirstWindowScreenRow + i));
  for (int i = 0; i < kWindowRows; ++i) {
    SendString(i == window.selected_row ? kSelectedRowColour : kOtherRowColour);
    const PackEntry& slot = Packs[window.top + i];
    if (slot.description.Empty()) continue;
    String255 row = EraseRowText(kFirstWindowScreenRow + i);
    row += slot.description.View();
    SendString(row);
  }
}

bool SlotBelowFilled(const ListWindow& window) {
  const std::size_t below = static_cast<std::size_t>(window.Selected()) + 1;
  return below < Packs.size() && !Packs[below].description.Empty();
}

}  // namespace

void PackMenu() {
  ListWindow window;
  ShowFile(kBackgroundScreen, 0, 0);
  for (bool done = false; !done;) {
    DrawWindow(window);
    switch (ReadListCommand()) {
      case ListCommand::kUp: MoveUp(window); break;
      case ListCommand::kDown: MoveDown(window, SlotBelowFilled(window)); break;
      case ListCommand::kOpen: OpenPack(Packs[window.Selected()].path); break;
      case ListCommand::kLeave: done = true; break;
      case ListCommand::kNothing: break;
    }
  }
}
