#include "screen_art.h"

namespace art {

Canvas StatementArt() {
  Canvas canvas = ScreenCanvas();
  // Rows 14-24 stay as they are: the ten statement lines are typed there.
  canvas.BlankRows(1, 13);
  canvas.BlankRows(25, 25);
  canvas.Fill(4, 1, 74, 1, 196, Colour(1));
  canvas.Text(1, 1, "· ∙", Colour(1));
  canvas.Text(78, 1, "∙ ·", Colour(1));
  canvas.Spans(0, 1, {{"[ ", 9}, {"t h e   s t a t e m e n t", 11}, {" ]", 9}});
  DrawLargeLogo(canvas, 2);
  // Shades at both sides echo the colours of the letters row by row.
  static constexpr int kEcho[8] = {15, 11, 11, 3, 3, 9, 1, 1};
  for (int r = 0; r < 8; ++r) {
    canvas.Text(1, 2 + r, "▓▒░", Colour(kEcho[r]));
    canvas.Text(78, 2 + r, "░▒▓", Colour(kEcho[r]));
  }
  canvas.Spans(0, 10, {{"ten lines", 15}, {", ", 8}, {"enter after each", 7}, {"  ·  ", 9},
                       {"tell us what you bring to the crew", 7}});
  DrawRule(canvas, 12, 220);
  canvas.Text(10, 13, "Why do you want to join the qUORBEX BBS Modding Crew (", Colour(7));
  canvas.Text(64, 13, "10 Lines", Colour(8));
  canvas.Text(72, 13, ")", Colour(7));
  DrawRule(canvas, 25, 223);
  Tidy(canvas);
  return canvas;
}

}  // namespace art
