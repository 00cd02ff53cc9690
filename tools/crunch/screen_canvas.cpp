#include "screen_canvas.h"

#include <optional>
#include <stdexcept>

#include "cp437.h"
#include "utf8_decoder.h"

namespace art {

std::string ToCp437(std::string_view utf8) {
  std::string out;
  text::Utf8Decoder decoder;
  for (const char byte : utf8) {
    const text::Utf8Decoder::Step step = decoder.Feed(static_cast<std::uint8_t>(byte));
    if (step.faults != 0) throw std::invalid_argument("art text: not UTF-8");
    const char32_t c = step.character;
    if (c == text::Utf8Decoder::kNoCharacter) continue;
    if (c < 0x20) throw std::invalid_argument("art text: control character");
    const std::optional<std::uint8_t> glyph = cp437::FromUnicode(c);
    // The PC's symbols below 0x20 would be control codes to the crunched encoding.
    if (!glyph || *glyph < 0x20) {
      throw std::invalid_argument("art text: no code page 437 glyph for U+" + std::to_string(c));
    }
    out += static_cast<char>(*glyph);
  }
  if (decoder.Pending()) throw std::invalid_argument("art text: not UTF-8");
  return out;
}

void Canvas::Put(int column, int row, std::uint8_t ch, std::uint8_t attr) {
  if (column < 1 || column > crunch::kColumns || row < 1 || row > crunch::kRows) return;
  image_.At(column, row) = {ch, attr};
}

void Canvas::Text(int column, int row, std::string_view utf8, std::uint8_t attr) {
  for (const char ch : ToCp437(utf8)) Put(column++, row, static_cast<std::uint8_t>(ch), attr);
}

int Canvas::Spans(int column, int row, std::initializer_list<Span> spans, int background) {
  if (column == 0) {
    int width = 0;
    for (const Span& span : spans) width += static_cast<int>(ToCp437(span.utf8).size());
    column = 1 + (crunch::kColumns - width) / 2;
  }
  for (const Span& span : spans) {
    for (const char ch : ToCp437(span.utf8)) {
      Put(column++, row, static_cast<std::uint8_t>(ch), Attr(span.foreground, background));
    }
  }
  return column;
}

void Canvas::Centre(int row, std::string_view utf8, std::uint8_t attr) {
  const int width = static_cast<int>(ToCp437(utf8).size());
  Text(1 + (crunch::kColumns - width) / 2, row, utf8, attr);
}

void Canvas::Fill(int column, int row, int width, int height, std::uint8_t ch, std::uint8_t attr) {
  for (int r = row; r < row + height; ++r) {
    for (int c = column; c < column + width; ++c) Put(c, r, ch, attr);
  }
}

void Canvas::BlankRows(int first_row, int last_row) {
  Fill(1, first_row, crunch::kColumns, last_row - first_row + 1, ' ', Attr(7));
}

void Canvas::Tidy() {
  std::uint8_t before = 0;
  for (crunch::Cell& cell : image_.cells) {
    if (cell == crunch::kNotDrawn) continue;
    if (cell.ch == ' ') cell.attr = static_cast<std::uint8_t>((cell.attr & 0xF0) | (before & 0x0F));
    if (cell.ch == 219) cell.attr = static_cast<std::uint8_t>((cell.attr & 0x0F) | (before & 0xF0));
    before = cell.attr;
  }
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
        canvas.Put(column, row, 219, Attr(top));
      } else if (bottom < 0) {
        canvas.Put(column, row, 223, Attr(top));
      } else if (top < 0) {
        canvas.Put(column, row, 220, Attr(bottom));
      } else if (bottom < 8) {
        canvas.Put(column, row, 223, Attr(top, bottom));
      } else if (top < 8) {
        canvas.Put(column, row, 220, Attr(bottom, top));
      } else {
        canvas.Put(column, row, 223, Attr(top, bottom & 7));  // two bright halves: the lower one dims
      }
    }
  }
}

}  // namespace art
