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
  c.Fill(3, row, kCanvasWidth - 4, 1, 0xC4, Colour(1));
  c.Cp437Text(5, row, "\xB4 ", Colour(9));
  c.Cp437Text(7, row, title, Colour(15));
  c.Cp437Text(7 + static_cast<int>(std::string_view(title).size()), row, " \xC3", Colour(9));
}

}  // namespace

PackMember MemberRoster() {
  Canvas c = NewCanvas(74);
  DrawBlockTextCentered(c, 2, "qUORBEX", {15, 11, 11, 3, 9});
  c.Cp437Centre(8, "member roster \xFA greets \xFA history", Colour(7));
  Heading(c, 10, "founders");
  c.Cp437Text(6, 12, "Zyphrax", Colour(15));
  c.Cp437Text(20, 12, "code, ANSi, the release tools", Colour(7));
  c.Cp437Text(6, 13, "Mordant", Colour(15));
  c.Cp437Text(20, 13, "mods for Obv/2 and RG, distribution", Colour(7));
  Heading(c, 15, "seniors");
  const char* seniors[][2] = {{"Kestrel", "ANSi and ASCii"},
                              {"Vantablak", "ANSi, the dark palettes"},
                              {"Ozmium", "coder, door tools"},
                              {"Tarnwick", "modder, courier"}};
  int row = 17;
  for (const auto& senior : seniors) {
    c.Cp437Text(6, row, senior[0], Colour(11));
    c.Cp437Text(20, row, senior[1], Colour(7));
    ++row;
  }
  Heading(c, 22, "headquarters");
  c.Cp437Text(6, 24, "Korvhaus", Colour(11));
  c.Cp437Text(20, 24, "WHQ \xFA (555) 314-1592 \xFA 28.8k", Colour(7));
  c.Cp437Text(6, 25, "Login", Colour(8));
  c.Cp437Text(20, 25, "Login: NEWAPP   Password: qUORBEX", Colour(3));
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
    c.Put(6, row, 0xFE, Colour(9));
    c.Cp437Text(8, row, line, Colour(7));
    ++row;
  }
  Heading(c, 35, "group tags");
  c.Cp437Text(6, 37, "qUORBEX", Colour(15));
  c.Cp437Text(16, 37, "mAZEFiRE", Colour(11));
  c.Cp437Text(26, 37, "sKORN", Colour(11));
  c.Cp437Text(33, 37, "lUMENA", Colour(11));
  Heading(c, 39, "greets");
  const char* greets[] = {"Nullpoint", "Grimsby", "Echolalia", "Kaptain Vek", "Sable",
                          "Dr. Fuzz",  "Moth",    "Quillon",   "Rogue Penguin", "Static Nun"};
  row = 41;
  for (const char* name : greets) {
    c.Put(6, row, 0xAF, Colour(9));
    c.Cp437Text(8, row, name, Colour(row % 2 ? 11 : 3));
    c.Cp437Text(28, row, "\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA", Colour(1));
    c.Cp437Text(37, row, "keep the scene alive", Colour(8));
    ++row;
  }
  Heading(c, 52, "positions open");
  const char* open[] = {"Artists: ANSi, ASCii, RIP", "Coders: doors, utilities, mods",
                        "Modders: Obv/2 and RG", "Distro sites: 14.4k or faster, 24 hours"};
  row = 54;
  for (const char* line : open) {
    c.Put(6, row, 0xFE, Colour(3));
    c.Cp437Text(8, row, line, Colour(7));
    ++row;
  }
  c.Cp437Text(6, 59, "Run the application program and upload the file to Korvhaus.", Colour(7));
  Heading(c, 61, "the small print");
  for (int i = 0; i < 8; ++i) {
    const int y = 63 + i;
    for (int x = 3; x <= kCanvasWidth - 2; ++x) {
      static const unsigned char shades[] = {0xB0, 0xB1, 0xB2, 0xDB};
      const int band = (x + i * 3) / 10 % 4;
      c.Put(x, y, shades[band], Colour(band == 3 ? 9 : 1));
    }
  }
  c.Cp437Centre(66, " pack #2 \xFA 1996 ", Colour(15, 1));
  c.Cp437Centre(67, " ZX/MD ", Colour(11, 1));
  c.Cp437Centre(73, "end of roster", Colour(8));
  return {"MEMBERS.ANS",
          WithSauce(Encode(c), {"qUORBEX member roster", "Zyphrax", "qUORBEX", "19960210", c.rows(), {}})};
}

PackMember MordantNote() {
  Canvas c = NewCanvas(12);
  c.Box(10, 1, 60, 12, Colour(3));
  c.Cp437Text(13, 3, "a note from Mordant", Colour(15));
  c.Cp437Text(13, 5, "This one has no SAUCE record on purpose: the door", Colour(7));
  c.Cp437Text(13, 6, "shows dots and \"<No Sauce>\" in its title column.", Colour(7));
  c.Cp437Text(13, 8, "The long roster in this pack pauses every screen;", Colour(7));
  c.Cp437Text(13, 9, "press a key to go on.", Colour(7));
  c.Cp437Text(56, 11, "\xB4 MD \xC3", Colour(3));
  return {"NOSAUCE.ANS", Encode(c)};
}

}  // namespace demo
