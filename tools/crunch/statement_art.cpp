#include "screen_art.h"

namespace art {

Canvas StatementArt() {
  Canvas canvas;
  // Rows 14-24 stay as they are: the ten statement lines are typed there.
  canvas.BlankRows(1, 13);
  canvas.BlankRows(25, 25);
  canvas.Spans(0, 1, {{"░▒▓█  ", 1}, {"t h e   s t a t e m e n t", 11}, {"  █▓▒░", 1}});
  DrawLargeLogo(canvas, 2);
  for (int row = 2; row <= 9; ++row) {
    canvas.Text(1, row, row % 2 ? "░▒" : "▒░", Attr(row < 6 ? 9 : 1));
    canvas.Text(79, row, row % 2 ? "▒░" : "░▒", Attr(row < 6 ? 9 : 1));
  }
  canvas.Spans(0, 10, {{"ten lines", 15}, {", ", 8}, {"enter after each", 7}, {"  ·  ", 9},
                       {"tell us what you bring to the crew", 7}});
  canvas.Fill(1, 12, 80, 1, 220, Attr(1));
  canvas.Text(1, 12, "░▒▓", Attr(1));
  canvas.Text(78, 12, "▓▒░", Attr(1));
  canvas.Text(10, 13, "Why do you want to join the qUORBEX BBS Modding Crew (", Attr(7));
  canvas.Text(64, 13, "10 Lines", Attr(8));
  canvas.Text(72, 13, ")", Attr(7));
  canvas.Fill(1, 25, 80, 1, 223, Attr(1));
  canvas.Text(1, 25, "░▒▓", Attr(1));
  canvas.Text(78, 25, "▓▒░", Attr(1));
  canvas.Tidy();
  return canvas;
}

}  // namespace art
