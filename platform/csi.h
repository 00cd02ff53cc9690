// ECMA-48 control sequences (ESC [ parameters final), built on the stack so
// that a caller appends a whole sequence to a std::string or a String255 at
// once: text += csi::CursorPosition(16, 6);
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string_view>

namespace csi {

inline constexpr std::string_view kIntroducer = "\x1B[";

// One control sequence. Parameters are written in decimal without padding,
// separated by ';'; a negative one is written as 0. A sequence is built whole
// by the helpers below, or parameter by parameter where they depend on state:
//   csi::Sequence sgr;  if (reset) sgr.Parameter(0);  ...  out += sgr.Final('m');
class Sequence {
 public:
  // The longest sequence a screen needs: SGR with two 24-bit colours.
  static constexpr std::size_t kCapacity = 48;

  // ESC [ and the private marker ("?" for DEC modes), if any.
  constexpr explicit Sequence(std::string_view marker = {}) {
    Append(kIntroducer);
    Append(marker);
  }
  constexpr Sequence(std::initializer_list<int> parameters, char final, std::string_view marker = {})
      : Sequence(marker) {
    for (int parameter : parameters) Parameter(parameter);
    Final(final);
  }

  constexpr Sequence& Parameter(int value) {
    if (has_parameter_) Append(';');
    AppendDecimal(value < 0 ? 0u : static_cast<unsigned>(value));
    has_parameter_ = true;
    return *this;
  }
  // An intermediate byte (ECMA-48 5.4: 02/00 to 02/15) between the
  // parameters and the final byte, as the space of DECSCUSR.
  constexpr Sequence& Intermediate(char intermediate) {
    Append(intermediate);
    return *this;
  }
  constexpr Sequence& Final(char final) {
    Append(final);
    return *this;
  }

  constexpr std::string_view View() const { return std::string_view(bytes_, size_); }
  constexpr operator std::string_view() const { return View(); }  // NOLINT: appends like a string

 private:
  constexpr void Append(char c) {
    if (size_ < kCapacity) bytes_[size_++] = c;
  }
  constexpr void Append(std::string_view text) {
    for (char c : text) Append(c);
  }
  constexpr void AppendDecimal(unsigned value) {
    char digits[10] = {};
    std::size_t count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (count > 0) Append(digits[--count]);
  }

  char bytes_[kCapacity] = {};
  std::size_t size_ = 0;
  bool has_parameter_ = false;
};

// CUP - ECMA-48 8.3.21; row and column count from 1.
constexpr Sequence CursorPosition(int row, int column) { return Sequence({row, column}, 'H'); }
// CUP without parameters: row 1, column 1.
constexpr Sequence CursorHome() { return Sequence({}, 'H'); }
// CUU - ECMA-48 8.3.22; without a count the terminal moves one row.
constexpr Sequence CursorUp() { return Sequence({}, 'A'); }
constexpr Sequence CursorUp(int rows) { return Sequence({rows}, 'A'); }
// CUF - ECMA-48 8.3.20
constexpr Sequence CursorForward(int columns) { return Sequence({columns}, 'C'); }
// CUB - ECMA-48 8.3.18
constexpr Sequence CursorBack(int columns) { return Sequence({columns}, 'D'); }
// EL - ECMA-48 8.3.41, from the cursor to the end of the line.
constexpr Sequence EraseLine() { return Sequence({}, 'K'); }
// ED - ECMA-48 8.3.39, the whole screen.
constexpr Sequence EraseScreen() { return Sequence({2}, 'J'); }
// SCOSC and SCORC (ANSI.SYS): save and restore the cursor position.
constexpr Sequence SaveCursor() { return Sequence({}, 's'); }
constexpr Sequence RestoreCursor() { return Sequence({}, 'u'); }
// SGR - ECMA-48 8.3.117
constexpr Sequence Sgr(std::initializer_list<int> attributes) { return Sequence(attributes, 'm'); }
// DECSTBM: the scrolling region from row `top` to row `bottom`; without
// parameters the whole screen again.
constexpr Sequence SetScrollRegion(int top, int bottom) { return Sequence({top, bottom}, 'r'); }
constexpr Sequence ResetScrollRegion() { return Sequence({}, 'r'); }
// DECSCUSR: the cursor's style (0 the terminal's own, 1 blinking block, 3
// blinking underline).
constexpr Sequence CursorStyle(int style) { return Sequence().Parameter(style).Intermediate(' ').Final('q'); }
// The Linux console's cursor size (0 its default, 2 underline, 6 block).
constexpr Sequence LinuxCursorStyle(int size) { return Sequence({size}, 'c', "?"); }
// DECTCEM: the private mode 25 shows or hides the cursor.
constexpr Sequence ShowCursor() { return Sequence({25}, 'h', "?"); }
constexpr Sequence HideCursor() { return Sequence({25}, 'l', "?"); }

}  // namespace csi
