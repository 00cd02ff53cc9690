#include "ansi_canvas.h"

#include "csi.h"

namespace demo {
namespace {

// Console colour number to the digit of SGR 30-37 / 40-47.
constexpr int kSgrDigit[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int Fore(const art::Cell& cell) { return cell.attr & 15; }
int Back(const art::Cell& cell) { return cell.attr >> 4 & 7; }
bool IsBlank(const art::Cell& cell) { return cell.ch == ' ' && Back(cell) == 0; }

class SgrState {
 public:
  // Appends what it takes to draw `cell`; a space only needs its background.
  void Switch(const art::Cell& cell, std::string& out) {
    const int fore = cell.ch == ' ' ? fore_ : Fore(cell);
    const int back = Back(cell);
    if (fore == fore_ && back == back_) return;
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
    if (back != back_) add(40 + kSgrDigit[back]);
    fore_ = fore;
    back_ = back;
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

Canvas NewCanvas(int rows) { return Canvas(kCanvasWidth, rows, {' ', Colour(7)}); }

std::string Encode(const Canvas& canvas, bool newline_after_last) {
  std::string out(csi::Sgr({0}).View());
  SgrState sgr;
  for (int row = 1; row <= canvas.rows(); ++row) {
    int last = canvas.columns();
    while (last >= 1 && IsBlank(canvas.At(last, row))) --last;
    for (int column = 1; column <= last;) {
      // A stretch of empty cells is skipped with cursor forward.
      int run = 0;
      while (column + run <= last && IsBlank(canvas.At(column + run, row))) ++run;
      if (run >= 4) {
        out += csi::CursorForward(run);
        column += run;
        continue;
      }
      const art::Cell& cell = canvas.At(column, row);
      sgr.Switch(cell, out);
      out += static_cast<char>(cell.ch);
      ++column;
    }
    if (row < canvas.rows() || newline_after_last) {
      if (sgr.back() != 0) sgr.Reset(out);  // a new row starts on black
      out += "\r\n";
    }
  }
  sgr.Reset(out);
  return out;
}

}  // namespace demo
