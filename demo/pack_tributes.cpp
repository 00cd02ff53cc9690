// Pack #3: tributes to the three groups qUORBEX greets in its tags.
#include "ansi_canvas.h"
#include "block_letters.h"
#include "demo_art.h"
#include "sauce_record.h"

namespace demo {
namespace {

// A block logo over a band of shades, a line of text under it.
std::string Tribute(const char* logo, const std::array<int, kBlockLetterHeight>& gradient, int band,
                    const char* line, const char* title, const char* date) {
  Canvas c = NewCanvas(14);
  static const unsigned char shades[] = {0xB0, 0xB1, 0xB2};
  for (int x = 1; x <= kCanvasWidth; ++x) {
    c.Put(x, 1, shades[x % 3], Colour(band));
    c.Put(x, 13, shades[(x + 1) % 3], Colour(band));
  }
  DrawBlockTextCentered(c, 4, logo, gradient);
  c.Cp437Centre(11, line, Colour(7));
  return WithSauce(Encode(c), {title, "Zyphrax", "qUORBEX", date, c.rows(), {}});
}

}  // namespace

PackMember TributeLumena() {
  return {"LUMENA.ANS", Tribute("LUMENA", {15, 15, 11, 11, 3}, 3, "lUMENA \xFA light from the north",
                                "lUMENA tribute", "19960301")};
}

PackMember TributeSkorn() {
  return {"SKORN.ANS", Tribute("SKORN", {7, 7, 8, 8, 8}, 8, "sKORN \xFA the grey ones", "sKORN tribute",
                               "19960302")};
}

// A long name in a folder of the archive: it arrives as MAZEFI~1.ANS.
PackMember TributeMazefire() {
  return {"tributes/mazefire-tribute.ans",
          Tribute("MAZEFiRE", {15, 11, 9, 9, 1}, 1, "mAZEFiRE \xFA the maze burns blue",
                  "mAZEFiRE tribute", "19960303")};
}

}  // namespace demo
