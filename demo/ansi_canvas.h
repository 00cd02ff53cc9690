// A text-mode picture, 79 columns wide (column 80 stays unused, so that every
// row can end in CR LF without a wrap), and its encoding as ANSI: CP437 bytes,
// SGR colours and cursor-forward over empty stretches.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace demo {

constexpr int kCanvasWidth = 79;

// Console colours 0-15 (foreground) and 0-7 (background), as on the PC.
struct Cell {
  std::uint8_t glyph = ' ';
  std::uint8_t fore = 7;
  std::uint8_t back = 0;
};

class Canvas {
 public:
  explicit Canvas(int rows);

  int rows() const { return static_cast<int>(cells_.size()) / kCanvasWidth; }
  // 1-based column and row, as the screen counts; cells outside are dropped.
  void Put(int column, int row, std::uint8_t glyph, int fore, int back = 0);
  void Text(int column, int row, std::string_view cp437, int fore, int back = 0);
  void Centered(int row, std::string_view cp437, int fore, int back = 0);
  void Fill(int column, int row, int width, int height, std::uint8_t glyph, int fore, int back = 0);
  void HorizontalLine(int column, int row, int width, std::uint8_t glyph, int fore);
  // A single-line box (corners and sides) around the given outer rectangle.
  void Box(int column, int row, int width, int height, int fore);
  const Cell& At(int column, int row) const;

  // The ANSI bytes: a colour reset, then each row up to its last visible
  // cell and CR LF (none after the last row when `newline_after_last` is
  // false), then a colour reset.
  std::string Encode(bool newline_after_last = true) const;

 private:
  std::vector<Cell> cells_;
};

}  // namespace demo
