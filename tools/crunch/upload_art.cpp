#include "screen_art.h"

namespace art {
namespace {

// Rows 1-16 of both end screens.
void DrawUploadLogo(Canvas& canvas) {
  canvas.BlankRows(1, 16);
  DrawBand(canvas, 1, {{"a p p l i c a t i o n", 15}, {"   ", 9}, {"c o m p l e t e", 11}});
  DrawLargeLogo(canvas, 5);
  canvas.Fill(7, 13, 68, 1, 196, Colour(1));
  canvas.Spans(0, 13, {{"[ ", 9}, {"thanks for applying", 11}, {" ]", 9}});
  DrawRule(canvas, 16, 223);
}

void DrawLoginLine(Canvas& canvas, int row) {
  canvas.Spans(0, row, {{"Login", 15}, {": ", 8}, {"NEWAPP", 11}, {"   ", 8}, {"Password", 15}, {": ", 8},
                        {"qUORBEX", 11}, {"   ", 8}, {"Phone", 15}, {": ", 8}, {"(555) 314-1592", 11}});
}

}  // namespace

Canvas UploadSamplesArt() {
  Canvas canvas = ScreenCanvas();
  DrawUploadLogo(canvas);
  canvas.BlankRows(17, 25);
  canvas.Spans(0, 18, {{"Upload your application file to ", 7}, {"Korvhaus", 15}, {" at ", 7},
                       {"(555) 314-1592", 11}, {" with some examples", 7}});
  canvas.Spans(0, 19, {{"of your best work, zipped under the same name as the application file.", 7}});
  DrawLoginLine(canvas, 21);
  canvas.Spans(0, 22, {{"See you on the other side of the modem", 3}, {" ...", 8}});
  canvas.Spans(0, 23, {{"- ", 15}, {"ZX", 7}, {"/", 15}, {"MD", 7}, {" of ", 8}, {"qUORBEX", 9}});
  Tidy(canvas);
  return canvas;
}

Canvas UploadArt() {
  Canvas canvas = ScreenCanvas();
  DrawUploadLogo(canvas);
  canvas.BlankRows(17, 25);
  canvas.Spans(0, 18, {{"Upload your application file to ", 7}, {"Korvhaus", 15}, {", our WHQ, at ", 7},
                       {"(555) 314-1592", 11}, {".", 7}});
  DrawLoginLine(canvas, 20);
  canvas.Spans(0, 21, {{"See you on the other side of the modem", 3}, {" ...", 8}});
  canvas.Spans(0, 22, {{"- ", 15}, {"ZX", 7}, {"/", 15}, {"MD", 7}, {" of ", 8}, {"qUORBEX", 9}});
  Tidy(canvas);
  return canvas;
}

}  // namespace art
