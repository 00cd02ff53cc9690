#include "ansi_canvas.h"

#include <stdexcept>

#include "csi.h"

namespace demo {
namespace {

// Console colour number to the digit of SGR 30-37 / 40-47.
constexpr int kSgrDigit[8] = {0, 4, 2, 6, 1, 5, 3, 7};

bool IsBlank(const Cell& cell) { return cell.glyph == ' ' && cell.back == 0; }

class SgrState {
 public:
  // Appends what it takes to draw `cell`; a space only needs its background.
  void Switch(const Cell& cell, std::string& out) {
    const bool space = cell.glyph == ' ';
    const int fore = space ? fore_ : cell.fore;
    if (fore == fore_ && cell.back == back_) return;
    csi::Sequence sgr;
    bool any = false;
    auto add = [&sgr, &any](int value) {
      sgr.Parameter(value);
      any = true;
    };
    if (fore_ >= 8 && fore < 8) {  // only a reset turns bold off
      add(0);
      fore_ = 7;
      back_ = 0;
    }
    if (fore >= 8 && fore_ < 8) add(1);
    if ((fore & 7) != (fore_ & 7)) add(30 + kSgrDigit[fore & 7]);
    if (cell.back != back_) add(40 + kSgrDigit[cell.back & 7]);
    fore_ = fore;
    back_ = cell.back;
    if (any) out += sgr.Final('m');
  }
  void Reset(std::string& out) {
    if (fore_ != 7 || back_ != 0) out += csi::Sgr({0});
    fore_ = 7;
    back_ = 0;
  }
  int back() const { return back_; }

 private:
  int fore_ = 7;
  int back_ = 0;
};

}  // namespace

Canvas::Canvas(int rows) : cells_(static_cast<std::size_t>(rows * kCanvasWidth)) {
  if (rows < 1) throw std::invalid_argument("a canvas needs rows");
}

void Canvas::Put(int column, int row, std::uint8_t glyph, int fore, int back) {
  if (column < 1 || column > kCanvasWidth || row < 1 || row > rows()) return;
  Cell& cell = cells_[static_cast<std::size_t>((row - 1) * kCanvasWidth + column - 1)];
  cell.glyph = glyph;
  cell.fore = static_cast<std::uint8_t>(fore & 15);
  cell.back = static_cast<std::uint8_t>(back & 7);
}

void Canvas::Text(int column, int row, std::string_view cp437, int fore, int back) {
  for (char c : cp437) Put(column++, row, static_cast<std::uint8_t>(c), fore, back);
}

void Canvas::Centered(int row, std::string_view cp437, int fore, int back) {
  Text(1 + (kCanvasWidth - static_cast<int>(cp437.size())) / 2, row, cp437, fore, back);
}

void Canvas::Fill(int column, int row, int width, int height, std::uint8_t glyph, int fore, int back) {
  for (int y = row; y < row + height; ++y) {
    for (int x = column; x < column + width; ++x) Put(x, y, glyph, fore, back);
  }
}

void Canvas::HorizontalLine(int column, int row, int width, std::uint8_t glyph, int fore) {
  Fill(column, row, width, 1, glyph, fore);
}

void Canvas::Box(int column, int row, int width, int height, int fore) {
  const int right = column + width - 1;
  const int bottom = row + height - 1;
  HorizontalLine(column + 1, row, width - 2, 0xC4, fore);
  HorizontalLine(column + 1, bottom, width - 2, 0xC4, fore);
  for (int y = row + 1; y < bottom; ++y) {
    Put(column, y, 0xB3, fore);
    Put(right, y, 0xB3, fore);
  }
  Put(column, row, 0xDA, fore);
  Put(right, row, 0xBF, fore);
  Put(column, bottom, 0xC0, fore);
  Put(right, bottom, 0xD9, fore);
}

const Cell& Canvas::At(int column, int row) const {
  return cells_.at(static_cast<std::size_t>((row - 1) * kCanvasWidth + column - 1));
}

std::string Canvas::Encode(bool newline_after_last) const {
  std::string out(csi::Sgr({0}).View());
  SgrState sgr;
  for (int row = 1; row <= rows(); ++row) {
    int last = kCanvasWidth;
    while (last >= 1 && IsBlank(At(last, row))) --last;
    for (int column = 1; column <= last;) {
      // A stretch of empty cells is skipped with cursor forward.
      int run = 0;
      while (column + run <= last && IsBlank(At(column + run, row))) ++run;
      if (run >= 4) {
        out += csi::CursorForward(run);
        column += run;
        continue;
      }
      const Cell& cell = At(column, row);
      sgr.Switch(cell, out);
      out += static_cast<char>(cell.glyph);
      ++column;
    }
    if (row < rows() || newline_after_last) {
      if (sgr.back() != 0) sgr.Reset(out);  // a new row starts on black
      out += "\r\n";
    }
  }
  sgr.Reset(out);
  return out;
}

}  // namespace demo
