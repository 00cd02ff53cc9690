#include "ansi_canvas.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Bold on and off (only a reset turns it off), a background, a stretch of
// blank cells skipped, the row's black restored before CR LF, and an empty
// last row with and without its line end.
TEST(AnsiCanvas, EncodesColoursStretchesAndRowEnds) {
  demo::Canvas canvas = demo::NewCanvas(2);
  canvas.Put(1, 1, 'a', demo::Colour(15));
  canvas.Put(2, 1, 'b', demo::Colour(7));
  canvas.Put(8, 1, 'c', demo::Colour(15, 1));
  const std::string row = "\x1B[0m\x1B[1ma\x1B[0mb\x1B[5C\x1B[1;44mc\x1B[0m\r\n";
  EXPECT_EQ(demo::Encode(canvas), row + "\r\n");
  EXPECT_EQ(demo::Encode(canvas, false), row);
}

// A space needs only its background; the last cell of the width is drawn.
TEST(AnsiCanvas, SpacesKeepTheForegroundAndTheLastColumnIsDrawn) {
  demo::Canvas canvas = demo::NewCanvas(1);
  canvas.Put(1, 1, 'x', demo::Colour(2));
  canvas.Put(2, 1, ' ', demo::Colour(5, 2));
  canvas.Put(demo::kCanvasWidth, 1, 'z', demo::Colour(2));
  EXPECT_EQ(demo::Encode(canvas, false), "\x1B[0m\x1B[32mx\x1B[42m \x1B[76C\x1B[40mz\x1B[0m");
}

}  // namespace
