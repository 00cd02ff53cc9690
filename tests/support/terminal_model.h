// A small model of a terminal, just enough of ECMA-48 to replay what the
// screen encoder writes: cursor moves, SGR colours, cursor modes, scrolling
// regions and UTF-8 text. Tests compare the replayed cells with the frame that was encoded.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace terminal_testing {

struct ModelCell {
  char32_t glyph = U' ';
  std::uint32_t foreground = 0xFFFFFFFF;  // 0xRRGGBB, 256-colour index or ANSI number; all ones: default
  std::uint32_t background = 0xFFFFFFFF;
  bool blink = false;
};

class TerminalModel {
 public:
  TerminalModel(int columns, int rows) : columns_(columns), rows_(rows), cells_(static_cast<std::size_t>(columns * rows)) {}

  const ModelCell& At(int column, int row) const { return cells_[Index(column, row)]; }
  int CursorColumn() const { return column_; }
  int CursorRow() const { return row_; }
  bool CursorVisible() const { return cursor_visible_; }
  int CursorStyle() const { return cursor_style_; }
  // Sequences the model does not know; a test expects none.
  const std::vector<std::string>& Unknown() const { return unknown_; }

  void Feed(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1B) {
        i = Escape(bytes, i);
      } else if (b == '\r') {
        column_ = 1;
        ++i;
      } else if (b == '\n') {
        LineFeed();
        ++i;
      } else if (b < 0x20) {
        unknown_.push_back(std::string(1, static_cast<char>(b)));
        ++i;
      } else {
        std::size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
        for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
        i += length;
        Print(c);
      }
    }
  }

 private:
  std::size_t Index(int column, int row) const { return static_cast<std::size_t>((row - 1) * columns_ + (column - 1)); }

  // At the bottom margin the rows of the scrolling region move up.
  void LineFeed() {
    if (row_ != bottom_) {
      if (row_ < rows_) ++row_;
      return;
    }
    for (int row = top_; row < bottom_; ++row)
      for (int column = 1; column <= columns_; ++column) cells_[Index(column, row)] = cells_[Index(column, row + 1)];
    for (int column = 1; column <= columns_; ++column) cells_[Index(column, bottom_)] = ModelCell{U' ', 0xFFFFFFFF, background_, false};
  }

  void Print(char32_t c) {
    if (column_ > columns_) {  // pending wrap
      column_ = 1;
      LineFeed();
    }
    ModelCell& cell = cells_[Index(column_, row_)];
    cell.glyph = c;
    cell.foreground = foreground_;
    cell.background = background_;
    cell.blink = blink_;
    ++column_;
  }

  std::size_t Escape(std::string_view bytes, std::size_t i) {
    if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
      unknown_.push_back("ESC");
      return i + 1;
    }
    std::size_t j = i + 2;
    std::string params;
    while (j < bytes.size() && static_cast<unsigned char>(bytes[j]) >= 0x20 && static_cast<unsigned char>(bytes[j]) <= 0x3F)
      params += bytes[j++];
    const char final_byte = bytes[j];
    std::vector<int> numbers;
    {
      int n = -1;
      for (char c : params) {
        if (c >= '0' && c <= '9') {
          n = (n < 0 ? 0 : n * 10) + (c - '0');
        } else if (c == ';') {
          numbers.push_back(n);
          n = -1;
        }
      }
      numbers.push_back(n);
    }
    auto arg = [&](std::size_t k, int fallback) { return k < numbers.size() && numbers[k] >= 0 ? numbers[k] : fallback; };
    if (final_byte == 'H') {
      row_ = arg(0, 1);
      column_ = arg(1, 1);
    } else if (final_byte == 'r') {  // scrolling region; the cursor goes home
      top_ = arg(0, 1);
      bottom_ = arg(1, rows_);
      row_ = column_ = 1;
    } else if (final_byte == 'C') {
      column_ = std::min(columns_, column_ + arg(0, 1));
    } else if (final_byte == 'J' && params == "2") {
      for (ModelCell& cell : cells_) cell = ModelCell{U' ', 0xFFFFFFFF, background_, false};
    } else if (final_byte == 'K' && params.empty()) {  // erase to the end of the row
      for (int column = column_; column <= columns_; ++column)
        cells_[Index(column, row_)] = ModelCell{U' ', 0xFFFFFFFF, background_, false};
    } else if (final_byte == 'm') {
      Sgr(numbers);
    } else if ((final_byte == 'l' || final_byte == 'h') && params == "?25") {
      cursor_visible_ = final_byte == 'h';
    } else if (final_byte == 'q' && !params.empty() && params.back() == ' ') {
      cursor_style_ = arg(0, 0);
    } else {
      unknown_.push_back(std::string(bytes.substr(i, j + 1 - i)));
    }
    return j + 1;
  }

  void Sgr(const std::vector<int>& n) {
    for (std::size_t k = 0; k < n.size(); ++k) {
      const int p = n[k] < 0 ? 0 : n[k];
      if (p == 0) {
        foreground_ = background_ = 0xFFFFFFFF;
        blink_ = false;
      } else if (p == 5) {
        blink_ = true;
      } else if (p == 25) {
        blink_ = false;
      } else if ((p == 38 || p == 48) && k + 1 < n.size() && n[k + 1] == 2) {
        const std::uint32_t rgb = (static_cast<std::uint32_t>(n[k + 2]) << 16) | (static_cast<std::uint32_t>(n[k + 3]) << 8) |
                                  static_cast<std::uint32_t>(n[k + 4]);
        (p == 38 ? foreground_ : background_) = rgb;
        k += 4;
      } else if ((p == 38 || p == 48) && k + 1 < n.size() && n[k + 1] == 5) {
        (p == 38 ? foreground_ : background_) = static_cast<std::uint32_t>(n[k + 2]);
        k += 2;
      } else if (p >= 30 && p <= 37) {
        foreground_ = static_cast<std::uint32_t>(p - 30);
      } else if (p >= 90 && p <= 97) {
        foreground_ = static_cast<std::uint32_t>(p - 90 + 8);
      } else if (p >= 40 && p <= 47) {
        background_ = static_cast<std::uint32_t>(p - 40);
      } else {
        unknown_.push_back("SGR " + std::to_string(p));
      }
    }
  }

  int columns_, rows_;
  std::vector<ModelCell> cells_;
  int column_ = 1, row_ = 1;
  int top_ = 1, bottom_ = rows_;
  std::uint32_t foreground_ = 0xFFFFFFFF, background_ = 0xFFFFFFFF;
  bool blink_ = false;
  bool cursor_visible_ = true;
  int cursor_style_ = 0;
  std::vector<std::string> unknown_;
};

}  // namespace terminal_testing
