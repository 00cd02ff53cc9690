// A text-mode picture of any size, drawn cell by cell: texts (UTF-8, or
// code page 437 bytes as they are), filled areas and single-line boxes. The
// demo packs encode one as ANSI; the screen art saves one as a .bin screen.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "text_cell.h"

namespace art {

// UTF-8 text to code page 437 bytes; throws on text that is not UTF-8, on a
// character it does not know, and on one below 32, which the crunched
// encoding cannot write as text.
std::string ToCp437(std::string_view utf8);

class Canvas {
 public:
  // Every cell starts as `blank`.
  Canvas(int columns, int rows, Cell blank);

  int columns() const { return columns_; }
  int rows() const { return static_cast<int>(cells_.size()) / columns_; }

  // 1-based column and row, as the screen counts; cells outside are dropped.
  void Put(int column, int row, std::uint8_t ch, std::uint8_t attr);
  void Text(int column, int row, std::string_view utf8, std::uint8_t attr);
  void Cp437Text(int column, int row, std::string_view cp437, std::uint8_t attr);
  void Centre(int row, std::string_view utf8, std::uint8_t attr);
  void Cp437Centre(int row, std::string_view cp437, std::uint8_t attr);
  // A text in several colours, written piece after piece; returns the column
  // after it. Centred on the row when `column` is 0.
  struct Span {
    std::string_view utf8;
    int foreground;
  };
  int Spans(int column, int row, std::initializer_list<Span> spans, int background = 0);
  void Fill(int column, int row, int width, int height, std::uint8_t ch, std::uint8_t attr);
  // Spaces over whole rows (grey on black), where a screen writes its rows blank.
  void BlankRows(int first_row, int last_row);
  // A single-line box (corners and sides) around the given outer rectangle.
  void Box(int column, int row, int width, int height, std::uint8_t attr);

  // Throws std::out_of_range outside the canvas.
  Cell& At(int column, int row);
  const Cell& At(int column, int row) const;

 private:
  std::size_t Index(int column, int row) const;

  int columns_;
  std::vector<Cell> cells_;
};

}  // namespace art
