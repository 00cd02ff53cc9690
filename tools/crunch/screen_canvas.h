// The screen art's canvas: 80x25 cells that start as not drawn, made tidy
// for the crunched encoding and taken as a screen image, and a layer of
// half-cell pixels that becomes the half and full block characters.
#pragma once

#include <array>

#include "screen_image.h"
#include "text_canvas.h"

namespace art {

// A whole screen, every cell not drawn.
Canvas ScreenCanvas();

// Makes the invisible half of each cell match the cell written before it
// (the foreground of a space, the background of a full block), so that the
// crunched screen needs no colour codes for what nobody can see.
void Tidy(Canvas& screen);

// The cells of an 80x25 canvas; throws std::invalid_argument on another size.
crunch::ScreenImage ImageOf(const Canvas& screen);

// 80 columns by 50 half-rows of colours; -1 is an empty pixel.
class Pixels {
 public:
  Pixels() { colours_.fill(-1); }
  void Set(int x, int y, int colour);  // 0-based; outside: ignored
  int Get(int x, int y) const;

  // Every cell from `first_row` to `last_row` with a pixel set becomes a
  // half or full block; cells with neither pixel set keep what they had.
  void RenderOnto(Canvas& canvas, int first_row, int last_row) const;

 private:
  std::array<int, 80 * 50> colours_;
};

}  // namespace art
