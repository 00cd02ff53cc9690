#include "screen_art.h"

namespace art {

Canvas TitleArt() {
  Canvas canvas = ScreenCanvas();
  // Rows 1-2, 15-17 and 21-25 stay as they are: the title line, the menu bar.
  canvas.BlankRows(3, 14);
  canvas.Spans(0, 3, {{"░▒▓", 1}, {"█  ", 9}, {"Q U O R B E X", 15}, {"   ·   ", 8}, {"B B S", 11},
                      {"   ·   ", 8}, {"M O D D I N G", 15}, {"  █", 9}, {"▓▒░", 1}});
  DrawLargeLogo(canvas, 5);
  canvas.Fill(7, 13, 68, 1, 196, Colour(1));
  canvas.Text(4, 13, "· ∙", Colour(1));
  canvas.Text(75, 13, "∙ ·", Colour(1));
  canvas.Spans(55, 13, {{"[ ", 9}, {"art by ", 8}, {"zyphrax", 3}, {" ]", 9}});
  DrawBand(canvas, 18, {{"pick a position", 11}, {"  ·  ", 9}, {"left and right to move", 3},
                        {"  ·  ", 9}, {"enter to apply", 11}});
  Tidy(canvas);
  return canvas;
}

}  // namespace art
