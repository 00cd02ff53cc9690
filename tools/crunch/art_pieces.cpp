// The pieces that several screens share: the logo, rules and bands.
#include "screen_art.h"

namespace art {

void StampWord(Pixels& pixels, const Bitmap& word, int x, int y, const std::function<int(int)>& colour_of_row) {
  for (int dy = 0; dy < static_cast<int>(word.size()); ++dy) {
    for (int dx = 0; dx < static_cast<int>(word[dy].size()); ++dx) {
      if (word[dy][dx] == '#') pixels.Set(x + dx, y + dy, colour_of_row(dy));
    }
  }
}

int WidthOf(const Bitmap& word) { return word.empty() ? 0 : static_cast<int>(word[0].size()); }

void DrawRule(Canvas& canvas, int row, std::uint8_t half_block) {
  canvas.Fill(1, row, 80, 1, half_block, Colour(1));
  canvas.Fill(1, row, 3, 1, half_block, Colour(8));
  canvas.Fill(78, row, 3, 1, half_block, Colour(8));
  canvas.Fill(31, row, 20, 1, half_block, Colour(9));
}

// A band of three rows that fades in from both sides: a lower-half edge, a
// row of text on dark blue, an upper-half edge.
void DrawBand(Canvas& canvas, int row, std::initializer_list<Canvas::Span> text) {
  canvas.BlankRows(row, row + 2);
  canvas.Fill(4, row, 74, 1, 220, Colour(1));
  canvas.Fill(4, row + 1, 74, 1, ' ', Colour(7, 1));
  canvas.Fill(4, row + 2, 74, 1, 223, Colour(1));
  canvas.Text(1, row + 1, "░▒▓", Colour(1));
  canvas.Text(78, row + 1, "▓▒░", Colour(1));
  canvas.Text(4, row + 1, "▓▒░", Colour(9, 1));
  canvas.Text(75, row + 1, "░▒▓", Colour(9, 1));
  canvas.Spans(0, row + 1, text, 1);
}

void DrawLargeLogo(Canvas& canvas, int row) {
  const Bitmap word = Word("QUORBEX", FontSize::kLarge, 2);
  const int x = (80 - WidthOf(word)) / 2;
  const int y = (row - 1) * 2;
  Pixels pixels;
  // The shadow first, one column right and one pixel down; the letters cover it.
  StampWord(pixels, word, x + 1, y + 1, [](int) { return 1; });
  static constexpr int kRamp[14] = {15, 15, 11, 11, 11, 11, 11, 3, 3, 3, 3, 9, 9, 9};
  StampWord(pixels, word, x, y, [](int dy) { return kRamp[dy]; });
  pixels.RenderOnto(canvas, row, row + 7);

  // Full cells blend from one colour band into the next through the shades.
  static constexpr Cell kBlend[7] = {{219, Colour(15)}, {219, Colour(11)}, {178, Colour(11, 3)}, {177, Colour(11, 3)},
                                     {219, Colour(3)},   {177, Colour(9, 3)}, {178, Colour(9, 1)}};
  for (int r = 0; r < 7; ++r) {
    for (int column = 1; column <= 80; ++column) {
      const Cell cell = canvas.At(column, row + r);
      const int top = pixels.Get(column - 1, y + r * 2), bottom = pixels.Get(column - 1, y + r * 2 + 1);
      if (cell.ch == 219 && top != 1 && bottom != 1) canvas.At(column, row + r) = kBlend[r];
    }
  }
}

}  // namespace art
