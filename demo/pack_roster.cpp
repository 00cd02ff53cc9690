// Pack #2: the member roster (long enough that the door pauses) and a note
// without a SAUCE record.
#include "ansi_canvas.h"
#include "block_letters.h"
#include "demo_art.h"
#include "sauce_record.h"

namespace demo {
namespace {

// A section heading across the page: "-- title --------".
void Heading(Canvas& c, int row, const char* title) {
  c.HorizontalLine(3, row, kCanvasWidth - 4, 0xC4, 1);
  c.Text(5, row, "\xB4 ", 9);
  c.Text(7, row, title, 15);
  c.Text(7 + static_cast<int>(std::string_view(title).size()), row, " \xC3", 9);
}

}  // namespace

PackMember MemberRoster() {
  Canvas c(74);
  DrawBlockTextCentered(c, 2, "qUORBEX", {15, 11, 11, 3, 9});
  c.Centered(8, "member roster \xFA greets \xFA history", 7);
  Heading(c, 10, "founders");
  c.Text(6, 12, "Zyphrax", 15);
  c.Text(20, 12, "code, ANSi, the release tools", 7);
  c.Text(6, 13, "Mordant", 15);
  c.Text(20, 13, "mods for Obv/2 and RG, distribution", 7);
  Heading(c, 15, "seniors");
  const char* seniors[][2] = {{"Kestrel", "ANSi and ASCii"},
                              {"Vantablak", "ANSi, the dark palettes"},
                              {"Ozmium", "coder, door tools"},
                              {"Tarnwick", "modder, courier"}};
  int row = 17;
  for (const auto& senior : seniors) {
    c.Text(6, row, senior[0], 11);
    c.Text(20, row, senior[1], 7);
    ++row;
  }
  Heading(c, 22, "headquarters");
  c.Text(6, 24, "Korvhaus", 11);
  c.Text(20, 24, "WHQ \xFA (555) 314-1592 \xFA 28.8k", 7);
  c.Text(6, 25, "Login", 8);
  c.Text(20, 25, "Login: NEWAPP   Password: qUORBEX", 3);
  Heading(c, 27, "history");
  const char* history[] = {
      "March 3rd, 1995: Zyphrax and Mordant start qUORBEX on Korvhaus.",
      "Spring 1995: the first mods for Obv/2 and RG leave the WHQ.",
      "Summer 1995: Kestrel and Vantablak join; the first ANSi pack.",
      "Autumn 1995: Ozmium writes the pack viewer door, Tarnwick couriers.",
      "Winter 1996: pack #1, this roster, and the application program.",
  };
  row = 29;
  for (const char* line : history) {
    c.Put(6, row, 0xFE, 9);
    c.Text(8, row, line, 7);
    ++row;
  }
  Heading(c, 35, "group tags");
  c.Text(6, 37, "qUORBEX", 15);
  c.Text(16, 37, "mAZEFiRE", 11);
  c.Text(26, 37, "sKORN", 11);
  c.Text(33, 37, "lUMENA", 11);
  Heading(c, 39, "greets");
  const char* greets[] = {"Nullpoint", "Grimsby", "Echolalia", "Kaptain Vek", "Sable",
                          "Dr. Fuzz",  "Moth",    "Quillon",   "Rogue Penguin", "Static Nun"};
  row = 41;
  for (const char* name : greets) {
    c.Put(6, row, 0xAF, 9);
    c.Text(8, row, name, row % 2 ? 11 : 3);
    c.Text(28, row, "\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA", 1);
    c.Text(37, row, "keep the scene alive", 8);
    ++row;
  }
  Heading(c, 52, "positions open");
  const char* open[] = {"Artists: ANSi, ASCii, RIP", "Coders: doors, utilities, mods",
                        "Modders: Obv/2 and RG", "Distro sites: 14.4k or faster, 24 hours"};
  row = 54;
  for (const char* line : open) {
    c.Put(6, row, 0xFE, 3);
    c.Text(8, row, line, 7);
    ++row;
  }
  c.Text(6, 59, "Run the application program and upload the file to Korvhaus.", 7);
  Heading(c, 61, "the small print");
  for (int i = 0; i < 8; ++i) {
    const int y = 63 + i;
    for (int x = 3; x <= kCanvasWidth - 2; ++x) {
      static const unsigned char shades[] = {0xB0, 0xB1, 0xB2, 0xDB};
      const int band = (x + i * 3) / 10 % 4;
      c.Put(x, y, shades[band], band == 3 ? 9 : 1);
    }
  }
  c.Centered(66, " pack #2 \xFA 1996 ", 15, 1);
  c.Centered(67, " ZX/MD ", 11, 1);
  c.Centered(73, "end of roster", 8);
  return {"MEMBERS.ANS",
          WithSauce(c.Encode(), {"qUORBEX member roster", "Zyphrax", "qUORBEX", "19960210", c.rows(), {}})};
}

PackMember MordantNote() {
  Canvas c(12);
  c.Box(10, 1, 60, 12, 3);
  c.Text(13, 3, "a note from Mordant", 15);
  c.Text(13, 5, "This one has no SAUCE record on purpose: the door", 7);
  c.Text(13, 6, "shows dots and \"<No Sauce>\" in its title column.", 7);
  c.Text(13, 8, "The long roster in this pack pauses every screen;", 7);
  c.Text(13, 9, "press a key to go on.", 7);
  c.Text(56, 11, "\xB4 MD \xC3", 3);
  return {"NOSAUCE.ANS", c.Encode()};
}

}  // namespace demo
