#include "screen_art.h"

namespace art {
namespace {

// A dark blue plate down one edge with a word written down it, one letter
// every other row, and shades leading from it towards the frame.
void DrawEdgePlate(Canvas& canvas, int column, int first_row, std::string_view word, bool shades_right) {
  const int last_row = first_row + static_cast<int>(word.size()) * 2;
  canvas.Fill(column, first_row - 1, 5, 1, 220, Colour(1));
  canvas.Fill(column, first_row, 5, last_row - first_row + 1, ' ', Colour(7, 1));
  canvas.Fill(column, last_row + 1, 5, 1, 223, Colour(1));
  for (std::size_t i = 0; i < word.size(); ++i) {
    const int row = first_row + 1 + static_cast<int>(i) * 2;
    canvas.Put(column + 2, row, static_cast<std::uint8_t>(word[i]), Colour(i < 2 ? 15 : i < 5 ? 11 : 3, 1));
  }
  for (int row = first_row; row <= last_row; ++row) {
    canvas.Text(shades_right ? column + 5 : column - 3, row, shades_right ? "▓▒░" : "░▒▓", Colour(1));
  }
}

}  // namespace

Canvas FormArt() {
  Canvas canvas = ScreenCanvas();
  canvas.BlankRows(1, 24);
  canvas.Fill(1, 1, 80, 1, 196, Colour(1));
  canvas.Text(2, 1, " q u o r b e x ", Colour(15));
  canvas.Text(33, 1, " m o d d i n g ", Colour(11));
  canvas.Text(71, 1, " c r e w ", Colour(3));
  canvas.Spans(0, 2, {{"bbs mods for obv/2 and rg", 7}, {"  ·  ", 9}, {"since march '95", 8}});

  // A frame around the question area; columns 13-71 of rows 5-23 stay blank.
  canvas.Fill(12, 4, 61, 1, 220, Colour(1));
  canvas.Text(12, 4, "▄▄▄", Colour(9));
  canvas.Text(70, 4, "▄▄▄", Colour(9));
  for (int row = 5; row <= 23; ++row) {
    canvas.Put(12, row, 221, Colour(row < 8 ? 9 : 1));
    canvas.Put(72, row, 222, Colour(row < 8 ? 9 : 1));
  }
  DrawEdgePlate(canvas, 2, 6, "QUORBEX", true);
  DrawEdgePlate(canvas, 76, 10, "APPLY", false);  // below row 7, which long input lines blank

  DrawRule(canvas, 24, 223);
  canvas.Spans(61, 24, {{" qBX ", 9}, {"'95 ", 8}});
  Tidy(canvas);
  return canvas;
}

}  // namespace art
