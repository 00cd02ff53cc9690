// The limit the door's emulator is measured against: a small, straightforward
// interpreter of the same subset of ANSI (text and BEL, BS, TAB, LF, VT, FF,
// CR; CSI A B C D H f J K m s u; SGR 0 1 5 7 30-37 40-47) writing the same
// cells, character and attribute, into a plain 80x25 array. No break check,
// no written marks, no back end: only what drawing the art needs.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace bench {

class MinimalAnsiInterpreter {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  MinimalAnsiInterpreter();
  void Write(std::string_view bytes);
  // The cells as video memory holds them: character, attribute, a row at a time.
  const std::array<std::uint8_t, kColumns * kRows * 2>& Cells() const { return cells_; }
  int Column() const { return column_; }  // 0-based
  int Row() const { return row_; }

 private:
  enum class Mode { kText, kEscape, kParameters };
  static constexpr int kMaxParameters = 16;

  void Glyph(std::uint8_t c);
  void Control(std::uint8_t c);
  void LineFeed();
  void Fill(int from, int to, std::uint8_t attr);  // cells [from, to) as spaces
  void Final(std::uint8_t c);
  void SelectGraphicRendition();
  int Parameter(int i, int missing) const;

  std::array<std::uint8_t, kColumns * kRows * 2> cells_;
  int column_ = 0, row_ = 0;
  int saved_column_ = -1, saved_row_ = -1;
  int fore_ = 7, back_ = 0;
  bool bold_ = false, blink_ = false, reverse_ = false;
  std::uint8_t attr_ = 0x07;
  Mode mode_ = Mode::kText;
  int parameters_[kMaxParameters] = {};
  int count_ = 0;
};

}  // namespace bench
