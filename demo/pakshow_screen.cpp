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
      if (column >= 6 && canvas.At(column, row).ch != ' ') throw std::logic_error("pakshow.ans: list area used");
    }
    if (column >= 25 && canvas.At(column, 23).ch != ' ') throw std::logic_error("pakshow.ans: row 23 used");
  }
}

}  // namespace

std::string PakshowScreen() {
  Canvas c = NewCanvas(kRows);
  c.Fill(1, 1, kCanvasWidth, 1, 0xDC, Colour(1));
  for (int x = 1; x <= kCanvasWidth; x += 6) c.Put(x, 1, 0xDC, Colour(9));
  DrawBlockTextCentered(c, 3, "qUORBEX", {15, 11, 11, 3, 9}, 1);

  // "qUORBEX PAKSHOW" between rules, then what the door is.
  const int title_column = (kCanvasWidth - 27) / 2 + 1;
  c.Fill(4, 9, kCanvasWidth - 6, 1, 0xC4, Colour(1));
  c.Cp437Text(title_column, 9, "\xB4 ", Colour(9));
  c.Cp437Text(title_column + 2, 9, "  qUORBEX PAKSHOW  ", Colour(15));
  c.Cp437Text(title_column + 12, 9, "PAKSHOW", Colour(11));
  c.Cp437Text(title_column + 21, 9, " \xC3", Colour(9));
  c.Cp437Centre(10, "the ANSi art pack viewer door", Colour(7));
  c.Cp437Centre(12, "WHQ \xFA Korvhaus \xFA (555) 314-1592 \xFA 28.8k", Colour(3));
  c.Cp437Text(11, 13, "qUORBEX", Colour(9));
  c.Cp437Text(19, 13, "\xFA", Colour(8));
  c.Cp437Text(21, 13, "mAZEFiRE", Colour(3));
  c.Cp437Text(30, 13, "\xFA", Colour(8));
  c.Cp437Text(32, 13, "sKORN", Colour(3));
  c.Cp437Text(38, 13, "\xFA", Colour(8));
  c.Cp437Text(40, 13, "lUMENA", Colour(3));
  c.Cp437Text(58, 13, "code & art: Zyphrax", Colour(8));

  // The frame around the door's six rows: the door erases to the end of
  // each row, so only the left side and the rules above and below are ours.
  c.Put(3, 15, 0xDA, Colour(9));
  c.Fill(4, 15, kCanvasWidth - 3, 1, 0xC4, Colour(1));
  c.Cp437Text(6, 15, "\xB4 packs \xFA files \xC3", Colour(9));
  c.Cp437Text(8, 15, "packs", Colour(11));
  c.Cp437Text(16, 15, "files", Colour(11));
  for (int row = 16; row <= 21; ++row) {
    c.Put(1, row, 0xB0, Colour(1));
    c.Put(2, row, 0xB1, Colour(1));
    c.Put(3, row, 0xB3, Colour(9));
  }
  c.Put(3, 22, 0xC0, Colour(9));
  c.Fill(4, 22, kCanvasWidth - 3, 1, 0xC4, Colour(1));
  c.Cp437Text(kCanvasWidth - 9, 22, "\xB4 qBX \xC3", Colour(9));
  c.Cp437Text(kCanvasWidth - 7, 22, "qBX", Colour(15));

  c.Cp437Text(4, 23, "status", Colour(8));
  c.Cp437Text(11, 23, "\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA", Colour(1));
  c.Put(23, 23, 0xAF, Colour(9));

  // Key help.
  struct Key {
    const char* key;
    const char* what;
  };
  const Key keys[] = {{"Up/Down", " or arrows: move"}, {"Enter", ": open"}, {"Esc", ": leave"}};
  int x = 8;
  for (const Key& key : keys) {
    if (x > 8) {
      c.Cp437Text(x, 24, "\xFA", Colour(9));
      x += 3;
    }
    c.Cp437Text(x, 24, key.key, Colour(15));
    x += static_cast<int>(std::string_view(key.key).size());
    c.Cp437Text(x, 24, key.what, Colour(7));
    x += static_cast<int>(std::string_view(key.what).size()) + 2;
  }
  CheckDoorAreas(c);

  // The screen starts clean whatever the door showed before it.
  std::string art(csi::Sgr({0}).View());
  art += csi::EraseScreen();
  art += csi::CursorPosition(1, 1);
  art += Encode(c, false);
  SauceInfo sauce{"qUORBEX PAKSHOW", "Zyphrax", "qUORBEX", "19960303", kRows, {}};
  return WithSauce(art, sauce);
}

}  // namespace demo
