// The demo's pictures: the one text canvas, 79 columns wide (column 80 stays
// unused, so that every row can end in CR LF without a wrap), and its
// encoding as ANSI: CP437 bytes, SGR colours and cursor-forward over empty
// stretches.
#pragma once

#include <string>

#include "text_canvas.h"

namespace demo {

using art::Canvas;
using art::Colour;  // foreground 0-15, background 0-7, as on the PC

constexpr int kCanvasWidth = 79;

// A picture of `rows` rows, all spaces in grey on black.
Canvas NewCanvas(int rows);

// The ANSI bytes: a colour reset, then each row up to its last visible cell
// and CR LF (none after the last row when `newline_after_last` is false),
// then a colour reset.
std::string Encode(const Canvas& canvas, bool newline_after_last = true);

}  // namespace demo
