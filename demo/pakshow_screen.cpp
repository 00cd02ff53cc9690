#include <stdexcept>

#include "ansi_canvas.h"
#include "block_letters.h"
#include "csi.h"
#include "demo_art.h"
#include "sauce_record.h"

namespace demo {
namespace {

constexpr int kRows = 24;  // row 25 stays untouched, so nothing scrolls

// The door writes here; the screen must leave these cells empty.
void CheckDoorAreas(const Canvas& canvas) {
  for (int column = 1; column <= kCanvasWidth; ++column) {
    for (int row = 16; row <= 21; ++row) {
      if (column >= 6 && canvas.At(column, row).glyph != ' ') throw std::logic_error("pakshow.ans: list area used");
    }
    if (column >= 25 && canvas.At(column, 23).glyph != ' ') throw std::logic_error("pakshow.ans: row 23 used");
  }
}

}  // namespace

std::string PakshowScreen() {
  Canvas c(kRows);
  c.HorizontalLine(1, 1, kCanvasWidth, 0xDC, 1);
  for (int x = 1; x <= kCanvasWidth; x += 6) c.Put(x, 1, 0xDC, 9);
  DrawBlockTextCentered(c, 3, "qUORBEX", {15, 11, 11, 3, 9}, 1);

  // "qUORBEX PAKSHOW" between rules, then what the door is.
  const int title_column = (kCanvasWidth - 27) / 2 + 1;
  c.HorizontalLine(4, 9, kCanvasWidth - 6, 0xC4, 1);
  c.Text(title_column, 9, "\xB4 ", 9);
  c.Text(title_column + 2, 9, "  qUORBEX PAKSHOW  ", 15);
  c.Text(title_column + 12, 9, "PAKSHOW", 11);
  c.Text(title_column + 21, 9, " \xC3", 9);
  c.Centered(10, "the ANSi art pack viewer door", 7);
  c.Centered(12, "WHQ \xFA Korvhaus \xFA (555) 314-1592 \xFA 28.8k", 3);
  c.Text(11, 13, "qUORBEX", 9);
  c.Text(19, 13, "\xFA", 8);
  c.Text(21, 13, "mAZEFiRE", 3);
  c.Text(30, 13, "\xFA", 8);
  c.Text(32, 13, "sKORN", 3);
  c.Text(38, 13, "\xFA", 8);
  c.Text(40, 13, "lUMENA", 3);
  c.Text(58, 13, "code & art: Zyphrax", 8);

  // The frame around the door's six rows: the door erases to the end of
  // each row, so only the left side and the rules above and below are ours.
  c.Put(3, 15, 0xDA, 9);
  c.HorizontalLine(4, 15, kCanvasWidth - 3, 0xC4, 1);
  c.Text(6, 15, "\xB4 packs \xFA files \xC3", 9);
  c.Text(8, 15, "packs", 11);
  c.Text(16, 15, "files", 11);
  for (int row = 16; row <= 21; ++row) {
    c.Put(1, row, 0xB0, 1);
    c.Put(2, row, 0xB1, 1);
    c.Put(3, row, 0xB3, 9);
  }
  c.Put(3, 22, 0xC0, 9);
  c.HorizontalLine(4, 22, kCanvasWidth - 3, 0xC4, 1);
  c.Text(kCanvasWidth - 9, 22, "\xB4 qBX \xC3", 9);
  c.Text(kCanvasWidth - 7, 22, "qBX", 15);

  c.Text(4, 23, "status", 8);
  c.Text(11, 23, "\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA", 1);
  c.Put(23, 23, 0xAF, 9);

  // Key help.
  struct Key {
    const char* key;
    const char* what;
  };
  const Key keys[] = {{"Up/Down", " or arrows: move"}, {"Enter", ": open"}, {"Esc", ": leave"}};
  int x = 8;
  for (const Key& key : keys) {
    if (x > 8) {
      c.Text(x, 24, "\xFA", 9);
      x += 3;
    }
    c.Text(x, 24, key.key, 15);
    x += static_cast<int>(std::string_view(key.key).size());
    c.Text(x, 24, key.what, 7);
    x += static_cast<int>(std::string_view(key.what).size()) + 2;
  }
  CheckDoorAreas(c);

  // The screen starts clean whatever the door showed before it.
  std::string art(csi::Sgr({0}).View());
  art += csi::EraseScreen();
  art += csi::CursorPosition(1, 1);
  art += c.Encode(false);
  SauceInfo sauce{"qUORBEX PAKSHOW", "Zyphrax", "qUORBEX", "19960303", kRows, {}};
  return WithSauce(art, sauce);
}

}  // namespace demo
