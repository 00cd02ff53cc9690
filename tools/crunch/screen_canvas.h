// Drawing on a screen image for the art generator: cells, texts written in
// UTF-8 and drawn in code page 437, filled areas, and a layer of half-cell
// pixels that becomes the half and full block characters.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "screen_image.h"

namespace art {

// UTF-8 text to code page 437 bytes; throws on text that is not UTF-8, on a
// character it does not know, and on one below 32, which the crunched
// encoding cannot write as text.
std::string ToCp437(std::string_view utf8);

constexpr std::uint8_t Attr(int foreground, int background = 0) {
  return static_cast<std::uint8_t>(foreground | (background << 4));
}

class Canvas {
 public:
  void Put(int column, int row, std::uint8_t ch, std::uint8_t attr);
  void Text(int column, int row, std::string_view utf8, std::uint8_t attr);
  // A text in several colours, written piece after piece; returns the column
  // after it. Centred on the row when `column` is 0.
  struct Span {
    std::string_view utf8;
    int foreground;
  };
  int Spans(int column, int row, std::initializer_list<Span> spans, int background = 0);
  void Centre(int row, std::string_view utf8, std::uint8_t attr);
  void Fill(int column, int row, int width, int height, std::uint8_t ch, std::uint8_t attr);
  // Spaces over whole rows (background 0), where a screen writes its rows blank.
  void BlankRows(int first_row, int last_row);

  // Makes the invisible half of each cell match the cell written before it
  // (the foreground of a space, the background of a full block), so that the
  // crunched screen needs no colour codes for what nobody can see.
  void Tidy();

  const crunch::ScreenImage& Image() const { return image_; }
  crunch::Cell At(int column, int row) const { return image_.At(column, row); }

 private:
  crunch::ScreenImage image_;
};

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
