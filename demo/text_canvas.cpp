/*
 * Turns UTF-8 into single code page 437 bytes and draws them into one array of cells. Text is
 * converted before it is placed, so widths count cells and not UTF-8 bytes. All drawing, fills and
 * boxes included, ends in Put, which drops what falls outside; At throws there instead.
 */
#include "text_canvas.h"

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
    // The byte left its sequence unfinished; the character comes with a later one.
    if (c == text::Utf8Decoder::kNoCharacter) continue;
    if (c < 0x20) throw std::invalid_argument("art text: control character");
    const std::optional<std::uint8_t> glyph = cp437::FromUnicode(c);
    // The PC's symbols below 0x20 would be control codes to the crunched encoding.
    if (!glyph || *glyph < 0x20) {
      throw std::invalid_argument("art text: no code page 437 glyph for U+" + std::to_string(c));
    }
    out += static_cast<char>(*glyph);
  }
  // A text cut off inside a sequence has shown no fault yet, so the end needs its own check.
  if (decoder.Pending()) throw std::invalid_argument("art text: not UTF-8");
  return out;
}

Canvas::Canvas(int columns, int rows, Cell blank) : columns_(columns) {
  // rows() divides the cell count by columns_, so a width of 0 must be refused here.
  if (columns < 1 || rows < 1) throw std::invalid_argument("a canvas needs columns and rows");
  cells_.assign(static_cast<std::size_t>(columns * rows), blank);
}

void Canvas::Put(int column, int row, std::uint8_t ch, std::uint8_t attr) {
  if (column < 1 || column > columns_ || row < 1 || row > rows()) return;
  At(column, row) = {ch, attr};
}

void Canvas::Text(int column, int row, std::string_view utf8, std::uint8_t attr) {
  Cp437Text(column, row, ToCp437(utf8), attr);
}

void Canvas::Cp437Text(int column, int row, std::string_view cp437, std::uint8_t attr) {
  // The column advances over dropped cells too, so a text starting left of column 1 still shows
  // its tail.
  for (const char ch : cp437) Put(column++, row, static_cast<std::uint8_t>(ch), attr);
}

void Canvas::Centre(int row, std::string_view utf8, std::uint8_t attr) { Cp437Centre(row, ToCp437(utf8), attr); }

void Canvas::Cp437Centre(int row, std::string_view cp437, std::uint8_t attr) {
  // An odd spare cell goes to the right: 5 bytes on 80 columns start at 38, with 37 cells before
  // and 38 after. A text two or more cells too wide loses some at both ends.
  Cp437Text(1 + (columns_ - static_cast<int>(cp437.size())) / 2, row, cp437, attr);
}

int Canvas::Spans(int column, int row, std::initializer_list<Span> spans, int background) {
  if (column == 0) {
    int width = 0;
    // Measuring converts every piece, so a bad one throws before anything is drawn; with a given
    // column, the pieces before it are already written.
    for (const Span& span : spans) width += static_cast<int>(ToCp437(span.utf8).size());
    column = 1 + (columns_ - width) / 2;
  }
  for (const Span& span : spans) {
    const std::string cp437 = ToCp437(span.utf8);
    Cp437Text(column, row, cp437, Colour(span.foreground, background));
    column += static_cast<int>(cp437.size());
  }
  return column;
}

void Canvas::Fill(int column, int row, int width, int height, std::uint8_t ch, std::uint8_t attr) {
  for (int r = row; r < row + height; ++r) {
    for (int c = column; c < column + width; ++c) Put(c, r, ch, attr);
  }
}

void Canvas::BlankRows(int first_row, int last_row) {
  Fill(1, first_row, columns_, last_row - first_row + 1, ' ', Colour(7));
}

void Canvas::Box(int column, int row, int width, int height, std::uint8_t attr) {
  const int right = column + width - 1;
  const int bottom = row + height - 1;
  // Width 5 at column 1 fills columns 2 to 4, leaving the corners; at width 2 or less nothing is
  // filled.
  Fill(column + 1, row, width - 2, 1, 0xC4, attr);
  Fill(column + 1, bottom, width - 2, 1, 0xC4, attr);
  for (int y = row + 1; y < bottom; ++y) {
    Put(column, y, 0xB3, attr);
    Put(right, y, 0xB3, attr);
  }
  Put(column, row, 0xDA, attr);
  Put(right, row, 0xBF, attr);
  Put(column, bottom, 0xC0, attr);
  Put(right, bottom, 0xD9, attr);
}

std::size_t Canvas::Index(int column, int row) const {
  if (column < 1 || column > columns_ || row < 1 || row > rows()) throw std::out_of_range("canvas: cell outside");
  // Rows lie one after another: column 3 of row 2 on 80 columns is index 82.
  return static_cast<std::size_t>((row - 1) * columns_ + column - 1);
}

Cell& Canvas::At(int column, int row) { return cells_[Index(column, row)]; }
const Cell& Canvas::At(int column, int row) const { return cells_[Index(column, row)]; }

}  // namespace art
