#include "screen_encoder.h"

#include <algorithm>
#include <charconv>

#include "bios_video.h"
#include "cp437.h"

namespace terminal {
namespace {

void AppendNumber(int n, std::string& out) {
  char buffer[12];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, n);
  out.append(buffer, end);
}

std::string CursorForward(int n) {
  std::string s = "\x1B[";
  if (n != 1) AppendNumber(n, s);
  s += 'C';
  return s;
}

std::string CursorPosition(int column, int row) {
  std::string s = "\x1B[";
  AppendNumber(row, s);
  if (column != 1) {
    s += ';';
    AppendNumber(column, s);
  }
  s += 'H';
  return s;
}

std::uint8_t ShownGlyph(std::uint8_t c) { return (c == 0x00 || c == 0xFF) ? 0x20 : c; }

// Blinking block for a cursor that fills most of the cell, blinking underline
// for the usual thin one, as the PC's blinking hardware cursor looks.
int CursorStyleOf(std::uint16_t shape) {
  const int start = (shape >> 8) & 0x1F;
  const int end = shape & 0x1F;
  return end - start >= 3 ? 1 : 3;
}

}  // namespace

CursorStyles CursorStylesForTerm(const char* term) {
  const std::string_view t = term ? term : "";
  return t.rfind("linux", 0) == 0 ? CursorStyles::kLinuxConsole : CursorStyles::kDecscusr;
}

std::string_view ScreenEncoder::CursorStyleReset() const {
  if (!cursor_style_sent_) return {};
  return styles_ == CursorStyles::kDecscusr ? "\x1B[0 q" : "\x1B[?0c";
}

void ScreenEncoder::Invalidate() {
  shown_.fill(ShownCell{});
  awaiting_redraw_ = true;
  every_cell_ours_ = true;
  pen_known_ = false;
  column_ = row_ = 0;
  cursor_visible_ = -1;
  cursor_style_ = -1;
}

void ScreenEncoder::AppendColor(std::uint32_t value, bool background, std::string& out) const {
  switch (mode_) {
    case ColorMode::kTrueColor:
      out += background ? "48;2;" : "38;2;";
      AppendNumber(static_cast<int>(value >> 16), out);
      out += ';';
      AppendNumber(static_cast<int>((value >> 8) & 0xFF), out);
      out += ';';
      AppendNumber(static_cast<int>(value & 0xFF), out);
      break;
    case ColorMode::kPalette256:
      out += background ? "48;5;" : "38;5;";
      AppendNumber(static_cast<int>(value), out);
      break;
    case ColorMode::kAnsi16:
      AppendNumber(static_cast<int>((value < 8 ? (background ? 40 : 30) : (background ? 100 - 8 : 90 - 8)) + value), out);
      break;
  }
}

void ScreenEncoder::SetPen(const Pen& pen, std::string& out) {
  if (pen_known_ && pen == pen_) return;
  out += "\x1B[";
  bool first = true;
  auto separator = [&] {
    if (!first) out += ';';
    first = false;
  };
  if (!pen_known_) {
    separator();
    out += '0';
  }
  if (!pen_known_ || pen.foreground != pen_.foreground) {
    separator();
    AppendColor(pen.foreground, false, out);
  }
  if (!pen_known_ || pen.background != pen_.background) {
    separator();
    AppendColor(pen.background, true, out);
  }
  if (pen_known_ ? pen.blink != pen_.blink : pen.blink) {
    separator();
    out += pen.blink ? "5" : "25";
  }
  out += 'm';
  pen_ = pen;
  pen_known_ = true;
}

// Rows 1-25 of the terminal move up with the program's screen, so the rows
// of the shell it has not written over move as they would on the PC.
void ScreenEncoder::ScrollUp(int lines, std::string& out) {
  constexpr std::size_t kRowCells = 80;
  if (lines < 25) {
    out += "\x1B[1;25r\x1B[25H";
    out.append(static_cast<std::size_t>(lines), '\n');
    out += "\x1B[r";  // margins back; the cursor is home, but say it is not known
    column_ = row_ = 0;
    std::copy(shown_.begin() + static_cast<long>(static_cast<std::size_t>(lines) * kRowCells), shown_.end(), shown_.begin());
  }
  const std::size_t kept = lines < 25 ? static_cast<std::size_t>(25 - lines) * kRowCells : 0;
  std::fill(shown_.begin() + static_cast<long>(kept), shown_.end(), ShownCell{});
}

void ScreenEncoder::MoveTo(int column, int row, std::string& out) {
  if (column == column_ && row == row_) return;
  std::string best = CursorPosition(column, row);
  if (row_ != 0 && row >= row_ && row - row_ <= 2) {
    std::string relative;
    if (row == row_ && column > column_ && column_ != kEndOfRow) {
      relative = CursorForward(column - column_);
    } else {
      relative = "\r";
      relative.append(static_cast<std::size_t>(row - row_), '\n');
      if (column > 1) relative += CursorForward(column - 1);
    }
    if (relative.size() < best.size()) best = relative;
  }
  out += best;
  column_ = column;
  row_ = row;
}

void ScreenEncoder::Encode(const ScreenFrame& frame, std::string& out) {
  std::array<Pen, 16> foregrounds;
  std::array<std::uint32_t, 8> backgrounds;
  for (int color = 0; color < 16; ++color) {
    const vga::Rgb rgb = frame.colors[static_cast<std::size_t>(color)];
    std::uint32_t value = 0;
    switch (mode_) {
      case ColorMode::kTrueColor:
        value = (std::uint32_t{ScaleComponent(rgb.red)} << 16) | (std::uint32_t{ScaleComponent(rgb.green)} << 8) |
                ScaleComponent(rgb.blue);
        break;
      case ColorMode::kPalette256: value = Nearest256(rgb); break;
      case ColorMode::kAnsi16: value = AnsiColorOf(color); break;
    }
    foregrounds[static_cast<std::size_t>(color)].foreground = value;
    if (color < 8) backgrounds[static_cast<std::size_t>(color)] = value;
  }

  const bool visible = bios::CursorVisible(frame.cursor_shape);
  bool hid_for_drawing = false;
  if (frame.scrolled_lines > 0 && !awaiting_redraw_) ScrollUp(frame.scrolled_lines, out);

  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const std::size_t offset = static_cast<std::size_t>((row - 1) * 160 + (column - 1) * 2);
      const std::uint8_t attr = frame.cells[offset + 1];
      ShownCell want;
      want.glyph = ShownGlyph(frame.cells[offset]);
      want.attr = attr;
      want.pen.foreground = foregrounds[attr & 0x0F].foreground;
      want.pen.background = backgrounds[(attr >> 4) & 0x07];
      want.pen.blink = (attr & 0x80) != 0;
      const std::size_t index = static_cast<std::size_t>((row - 1) * 80 + (column - 1));
      if (!every_cell_ours_ && !frame.written[index]) continue;  // the terminal keeps what it shows
      ShownCell& have = shown_[index];
      if (have.SameLook(want)) {
        have.attr = attr;
        continue;
      }
      if (!hid_for_drawing && visible && cursor_visible_ != 0) {
        out += "\x1B[?25l";  // no cursor running across the screen while it is drawn
        cursor_visible_ = 0;
      }
      hid_for_drawing = true;
      // A short gap of unchanged cells in the same colours is cheaper to
      // write again than to jump over.
      if (row == row_ && column > column_ && column - column_ <= 3 && pen_known_) {
        bool same_pen = true;
        for (int c = column_; c < column; ++c) {
          const ShownCell& gap = shown_[static_cast<std::size_t>((row - 1) * 80 + (c - 1))];
          same_pen = same_pen && gap.glyph != kNotKnown && gap.pen == pen_;
        }
        if (same_pen) {
          for (int c = column_; c < column; ++c)
            cp437::AppendUtf8(shown_[static_cast<std::size_t>((row - 1) * 80 + (c - 1))].glyph, out);
          column_ = column;
        }
      }
      MoveTo(column, row, out);
      SetPen(want.pen, out);
      cp437::AppendUtf8(want.glyph, out);
      have = want;
      ++column_;
    }
  }
  encoded_ = true;
  awaiting_redraw_ = false;
  frame_cursor_row_ = frame.cursor_row;

  if (visible) {
    const int column = std::clamp(frame.cursor_column, 1, 80);
    const int row = std::clamp(frame.cursor_row, 1, 25);
    MoveTo(column, row, out);
    const int style = CursorStyleOf(frame.cursor_shape);
    if (style != cursor_style_) {
      if (styles_ == CursorStyles::kDecscusr) {
        out += "\x1B[";
        AppendNumber(style, out);
        out += " q";
      } else {
        out += style == 1 ? "\x1B[?6c" : "\x1B[?2c";
      }
      cursor_style_ = style;
      cursor_style_sent_ = true;
    }
    if (cursor_visible_ != 1) {
      out += "\x1B[?25h";
      cursor_visible_ = 1;
    }
  } else if (cursor_visible_ != 0) {
    out += "\x1B[?25l";
    cursor_visible_ = 0;
  }
}

int ScreenEncoder::BottomRow() const {
  if (!encoded_) return 0;
  int bottom = std::clamp(frame_cursor_row_, 1, 25);
  for (int row = 25; row > bottom; --row) {
    for (int column = 1; column <= 80; ++column) {
      const ShownCell& cell = shown_[static_cast<std::size_t>((row - 1) * 80 + (column - 1))];
      // What the terminal showed before the program is taken as blank.
      if ((cell.glyph != 0x20 && cell.glyph != kNotKnown) || (cell.attr & 0x70) != 0) return row;
    }
  }
  return bottom;
}

}  // namespace terminal
