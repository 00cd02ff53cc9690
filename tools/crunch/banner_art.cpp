#include "screen_art.h"

namespace art {

Canvas BannerArt() {
  Canvas canvas = ScreenCanvas();
  // Rows 9-25 stay as they are: the information text goes there.
  canvas.BlankRows(1, 8);
  canvas.Text(1, 1, "q u o r b e x", Colour(11));
  canvas.Text(68, 1, "q u o r b e x", Colour(11));
  canvas.Fill(15, 1, 52, 1, 196, Colour(1));
  canvas.Text(15, 1, "─·", Colour(9));
  canvas.Text(65, 1, "·─", Colour(9));

  const Bitmap word = Word("QUORBEX", FontSize::kSmall, 2);
  const int x = (80 - WidthOf(word)) / 2;
  Pixels pixels;
  StampWord(pixels, word, x + 1, 3, [](int) { return 1; });
  static constexpr int kRamp[10] = {15, 15, 11, 11, 11, 3, 3, 3, 9, 9};
  StampWord(pixels, word, x, 2, [](int dy) { return kRamp[dy]; });
  pixels.RenderOnto(canvas, 2, 7);

  DrawRule(canvas, 8, 223);
  Tidy(canvas);
  return canvas;
}

}  // namespace art
