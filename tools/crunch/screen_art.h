// The art of the six stored screens, drawn in code as a starting point for
// the .bin files in applyform/screens/art/ (those files are what is crunched,
// and may be edited by hand in an ANSI editor afterwards).
#pragma once

#include <functional>

#include "block_font.h"
#include "screen_canvas.h"

namespace art {

// Stamps `word` with its top-left pixel at (x, y); each pixel row takes the
// colour that `colour_of_row` gives for its index within the word.
void StampWord(Pixels& pixels, const Bitmap& word, int x, int y, const std::function<int(int)>& colour_of_row);
int WidthOf(const Bitmap& word);

// The group's logo as the title, statement and upload screens show it: the
// large letters in a blue and cyan gradient with a shade cast below them,
// seven rows tall from `row`.
void DrawLargeLogo(Canvas& canvas, int row);

// A rule across a whole row in half blocks (220 lower, 223 upper): dark blue
// with a lighter middle, fading to grey at the ends.
void DrawRule(Canvas& canvas, int row, std::uint8_t half_block);

void DrawBand(Canvas& canvas, int row, std::initializer_list<Canvas::Span> text);

Canvas BannerArt();
Canvas FormArt();
Canvas TitleArt();
Canvas StatementArt();
Canvas UploadSamplesArt();
Canvas UploadArt();

}  // namespace art
