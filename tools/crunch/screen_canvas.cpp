#include "screen_canvas.h"

#include <stdexcept>

namespace art {

Canvas ScreenCanvas() { return Canvas(crunch::kColumns, crunch::kRows, crunch::kNotDrawn); }

void Tidy(Canvas& screen) {
  std::uint8_t before = 0;
  for (int row = 1; row <= screen.rows(); ++row) {
    for (int column = 1; column <= screen.columns(); ++column) {
      Cell& cell = screen.At(column, row);
      if (cell == crunch::kNotDrawn) continue;
      if (cell.ch == ' ') cell.attr = static_cast<std::uint8_t>((cell.attr & 0xF0) | (before & 0x0F));
      if (cell.ch == 219) cell.attr = static_cast<std::uint8_t>((cell.attr & 0x0F) | (before & 0xF0));
      before = cell.attr;
    }
  }
}

crunch::ScreenImage ImageOf(const Canvas& screen) {
  if (screen.columns() != crunch::kColumns || screen.rows() != crunch::kRows) {
    throw std::invalid_argument("screen art: the canvas is not a whole screen");
  }
  crunch::ScreenImage image;
  for (int row = 1; row <= crunch::kRows; ++row) {
    for (int column = 1; column <= crunch::kColumns; ++column) image.At(column, row) = screen.At(column, row);
  }
  return image;
}

void Pixels::Set(int x, int y, int colour) {
  if (x < 0 || x >= 80 || y < 0 || y >= 50) return;
  colours_[y * 80 + x] = colour;
}

int Pixels::Get(int x, int y) const {
  if (x < 0 || x >= 80 || y < 0 || y >= 50) return -1;
  return colours_[y * 80 + x];
}

void Pixels::RenderOnto(Canvas& canvas, int first_row, int last_row) const {
  for (int row = first_row; row <= last_row; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const int top = Get(column - 1, (row - 1) * 2), bottom = Get(column - 1, (row - 1) * 2 + 1);
      if (top < 0 && bottom < 0) continue;
      if (top == bottom) {
        canvas.Put(column, row, 219, Colour(top));
      } else if (bottom < 0) {
        canvas.Put(column, row, 223, Colour(top));
      } else if (top < 0) {
        canvas.Put(column, row, 220, Colour(bottom));
      } else if (bottom < 8) {
        canvas.Put(column, row, 223, Colour(top, bottom));
      } else if (top < 8) {
        canvas.Put(column, row, 220, Colour(bottom, top));
      } else {
        canvas.Put(column, row, 223, Colour(top, bottom & 7));  // two bright halves: the lower one dims
      }
    }
  }
}

}  // namespace art
