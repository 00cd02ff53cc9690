// The font's pack letters drawn big for logos: 5 rows high, each pixel two
// full blocks wide, a colour per row for the gradient and a dark shadow one
// cell down and right.
#pragma once

#include <array>
#include <string_view>

#include "ansi_canvas.h"

namespace demo {

constexpr int kBlockLetterHeight = 5;

// Width in columns of `text` drawn with DrawBlockText.
int BlockTextWidth(std::string_view text);

// Draws `text` (letters of the font; others are a gap) with its top-left at
// column, row. `gradient` gives the foreground per pixel row.
void DrawBlockText(Canvas& canvas, int column, int row, std::string_view text,
                   const std::array<int, kBlockLetterHeight>& gradient, int shadow = 1);

// The same, centred on the canvas.
void DrawBlockTextCentered(Canvas& canvas, int row, std::string_view text,
                           const std::array<int, kBlockLetterHeight>& gradient, int shadow = 1);

}  // namespace demo
