#include "minimal_ansi_interpreter.h"

#include <algorithm>
#include <cstring>

namespace bench {
namespace {
constexpr int kConsoleColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
}  // namespace

MinimalAnsiInterpreter::MinimalAnsiInterpreter() { Fill(0, kColumns * kRows, 0x07); }

void MinimalAnsiInterpreter::Fill(int from, int to, std::uint8_t attr) {
  for (int i = from; i < to; ++i) {
    cells_[static_cast<std::size_t>(i) * 2] = ' ';
    cells_[static_cast<std::size_t>(i) * 2 + 1] = attr;
  }
}

void MinimalAnsiInterpreter::LineFeed() {
  if (row_ < kRows - 1) {
    ++row_;
    return;
  }
  std::memmove(cells_.data(), cells_.data() + kColumns * 2, (kRows - 1) * kColumns * 2);
  Fill((kRows - 1) * kColumns, kRows * kColumns, static_cast<std::uint8_t>(attr_ & 0x8F));
}

void MinimalAnsiInterpreter::Glyph(std::uint8_t c) {
  const std::size_t cell = static_cast<std::size_t>(row_ * kColumns + column_) * 2;
  cells_[cell] = c;
  cells_[cell + 1] = attr_;
  if (++column_ == kColumns) {
    column_ = 0;
    LineFeed();
  }
}

void MinimalAnsiInterpreter::Control(std::uint8_t c) {
  switch (c) {
    case 7: break;  // the bell is heard, not drawn
    case 8:
      if (column_ > 0) {
        --column_;
        Fill(row_ * kColumns + column_, row_ * kColumns + column_ + 1, attr_);
      }
      break;
    case 9: {
      int stop = column_ + 1;  // 1-based, as the tab stops every 8 columns count
      if (stop < kColumns) stop = (stop / 8 + 1) * 8;
      if (stop >= kColumns) {
        column_ = 0;
        LineFeed();
      } else {
        column_ = stop - 1;
      }
      break;
    }
    case 10: LineFeed(); break;
    case 11: row_ = column_ = 0; break;
    case 12:
      Fill(0, kColumns * kRows, static_cast<std::uint8_t>(attr_ & 0x8F));
      row_ = column_ = 0;
      break;
    case 13: column_ = 0; break;
  }
}

int MinimalAnsiInterpreter::Parameter(int i, int missing) const {
  return i < count_ && parameters_[i] > 0 ? parameters_[i] : missing;
}

void MinimalAnsiInterpreter::SelectGraphicRendition() {
  if (count_ == 0) fore_ = 7, back_ = 0, bold_ = blink_ = reverse_ = false;
  for (int i = 0; i < count_; ++i) {
    const int n = parameters_[i];
    if (n == 0) fore_ = 7, back_ = 0, bold_ = blink_ = reverse_ = false;
    else if (n == 1) bold_ = true;
    else if (n == 5) blink_ = true;
    else if (n == 7) reverse_ = true;
    else if (n >= 30 && n <= 37) fore_ = kConsoleColour[n - 30];
    else if (n >= 40 && n <= 47) back_ = kConsoleColour[n - 40];
  }
  int fore = fore_ | (bold_ ? 8 : 0), back = back_;
  if (reverse_) std::swap(fore, back);
  attr_ = static_cast<std::uint8_t>((fore & 0x0F) | ((back & 7) << 4) | (blink_ ? 0x80 : 0));
}

void MinimalAnsiInterpreter::Final(std::uint8_t c) {
  const int n = Parameter(0, 1);
  switch (c) {
    case 'A': row_ = std::max(row_ - n, 0); break;
    case 'B': row_ = std::min(row_ + n, kRows - 1); break;
    case 'C': column_ = std::min(column_ + n, kColumns - 1); break;
    case 'D': column_ = std::max(column_ - n, 0); break;
    case 'H': case 'f':
      if (Parameter(0, 1) <= kRows && Parameter(1, 1) <= kColumns) row_ = Parameter(0, 1) - 1, column_ = Parameter(1, 1) - 1;
      break;
    case 'J': {
      const int which = count_ > 0 ? parameters_[0] : 0;
      const std::uint8_t blank = static_cast<std::uint8_t>(attr_ & 0x8F);
      if (which == 2) Fill(0, kColumns * kRows, blank), row_ = column_ = 0;
      else if (which == 0) Fill(row_ * kColumns, kColumns * kRows, blank);
      else if (which == 1) Fill(0, (row_ + 1) * kColumns, blank);
      break;
    }
    case 'K': Fill(row_ * kColumns + column_, (row_ + 1) * kColumns, static_cast<std::uint8_t>(attr_ & 0x8F)); break;
    case 'm': SelectGraphicRendition(); break;
    case 's': saved_row_ = row_, saved_column_ = column_; break;
    case 'u':
      if (saved_row_ >= 0) row_ = saved_row_, column_ = saved_column_;
      break;
    default: break;  // a sequence this subset does not take is dropped
  }
}

void MinimalAnsiInterpreter::Write(std::string_view bytes) {
  for (char byte : bytes) {
    const auto c = static_cast<std::uint8_t>(byte);
    switch (mode_) {
      case Mode::kText:
        if (c == 27) mode_ = Mode::kEscape;
        else if (c >= 7 && c <= 13) Control(c);
        else Glyph(c);
        break;
      case Mode::kEscape:
        if (c == '[') {
          mode_ = Mode::kParameters;
          count_ = 0;
        } else {
          mode_ = Mode::kText;
        }
        break;
      case Mode::kParameters:
        if (c >= '0' && c <= '9') {
          if (count_ == 0) parameters_[count_++] = 0;
          int& p = parameters_[count_ - 1];
          p = std::min(p * 10 + (c - '0'), 9999);
        } else if (c == ';') {
          if (count_ == 0) parameters_[count_++] = 0;
          if (count_ < kMaxParameters) parameters_[count_++] = 0;
        } else {
          Final(c);
          mode_ = Mode::kText;
        }
        break;
    }
  }
}

}  // namespace bench
