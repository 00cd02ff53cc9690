#include "pack_menu.h"

#include "backdrop.h"
#include "file_utils.h"
#include "list_window.h"
#include "open_pack.h"
#include "pack_list.h"

void PackMenu() {
  ShowFile(kBackgroundScreen, 0, 0);
  RunListWindow({
      .count = static_cast<int>(Packs.size()),
      .filled = [](int row) { return !Packs[row].description.Empty(); },
      .text = [](int row) { return String255(Packs[row].description); },
      .open = [](int row) { OpenPack(Packs[row].path); },
      .erase_window_first = true,
  });
}
