#include "screen_encoder.h"

#include <algorithm>

#include "bios_video.h"
#include "cp437.h"
#include "csi.h"

namespace terminal {
namespace {

// The shortest forms: no count of 1, no column 1.
csi::Sequence CursorForward(int n) {
  csi::Sequence sequence;
  if (n != 1) sequence.Parameter(n);
  return sequence.Final('C');
}

csi::Sequence CursorPosition(int column, int row) {
  csi::Sequence sequence;
  sequence.Parameter(row);
  if (column != 1) sequence.Parameter(column);
  return sequence.Final('H');
}

// The place of a cell (1-based) in shown_.
std::size_t CellIndex(int column, int row) { return static_cast<std::size_t>((row - 1) * video::kColumns + (column - 1)); }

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
  static constexpr csi::Sequence kDecscusrReset = csi::CursorStyle(0);
  static constexpr csi::Sequence kLinuxReset = csi::LinuxCursorStyle(0);
  return styles_ == CursorStyles::kDecscusr ? kDecscusrReset.View() : kLinuxReset.View();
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

void ScreenEncoder::AddColor(std::uint32_t value, bool background, csi::Sequence& sgr) const {
  const int value_int = static_cast<int>(value);
  switch (mode_) {
    case ColorMode::kTrueColor:
      sgr.Parameter(background ? 48 : 38).Parameter(2);
      sgr.Parameter(value_int >> 16).Parameter((value_int >> 8) & 0xFF).Parameter(value_int & 0xFF);
      break;
    case ColorMode::kPalette256:
      sgr.Parameter(background ? 48 : 38).Parameter(5).Parameter(value_int);
      break;
    case ColorMode::kAnsi16:
      sgr.Parameter((value < 8 ? (background ? 40 : 30) : (background ? 100 - 8 : 90 - 8)) + value_int);
      break;
  }
}

// SGR - ECMA-48 8.3.117: only what differs from the pen the terminal has.
void ScreenEncoder::SetPen(const Pen& pen, std::string& out) {
  if (pen_known_ && pen == pen_) return;
  csi::Sequence sgr;
  if (!pen_known_) sgr.Parameter(0);
  if (!pen_known_ || pen.foreground != pen_.foreground) AddColor(pen.foreground, false, sgr);
  if (!pen_known_ || pen.background != pen_.background) AddColor(pen.background, true, sgr);
  if (pen_known_ ? pen.blink != pen_.blink : pen.blink) sgr.Parameter(pen.blink ? 5 : 25);
  out += sgr.Final('m');
  pen_ = pen;
  pen_known_ = true;
}

// Rows 1-25 of the terminal move up with the program's screen, so the rows
// of the shell it has not written over move as they would on the PC.
void ScreenEncoder::ScrollUp(int lines, std::string& out) {
  constexpr std::size_t kRowCells = video::kColumns;
  if (lines < video::kRows) {
    out += csi::SetScrollRegion(1, video::kRows);
    out += CursorPosition(1, video::kRows);
    out.append(static_cast<std::size_t>(lines), '\n');
    out += csi::ResetScrollRegion();  // margins back; the cursor is home, but say it is not known
    column_ = row_ = 0;
    std::copy(shown_.begin() + static_cast<long>(static_cast<std::size_t>(lines) * kRowCells), shown_.end(), shown_.begin());
  }
  const std::size_t kept = lines < video::kRows ? static_cast<std::size_t>(video::kRows - lines) * kRowCells : 0;
  std::fill(shown_.begin() + static_cast<long>(kept), shown_.end(), ShownCell{});
}

// The shorter of CUP and a relative move (CUF, or CR and a line feed or two).
void ScreenEncoder::MoveTo(int column, int row, std::string& out) {
  if (column == column_ && row == row_) return;
  const csi::Sequence absolute = CursorPosition(column, row);
  std::string_view best = absolute;
  char relative[16];
  std::size_t size = 0;
  if (row_ != 0 && row >= row_ && row - row_ <= 2) {
    std::string_view forward;
    csi::Sequence step;
    if (row == row_ && column > column_ && column_ != kEndOfRow) {
      step = CursorForward(column - column_);
      forward = step;
    } else {
      relative[size++] = '\r';
      for (int r = row_; r < row; ++r) relative[size++] = '\n';
      if (column > 1) {
        step = CursorForward(column - 1);
        forward = step;
      }
    }
    for (const char c : forward) relative[size++] = c;
    if (size < best.size()) best = std::string_view(relative, size);
  }
  out += best;
  column_ = column;
  row_ = row;
}

// The frame's 16 colours as the terminal's colour values in this mode.
ScreenEncoder::FramePens ScreenEncoder::PensOf(const ScreenFrame& frame) const {
  FramePens pens;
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
    pens.foregrounds[static_cast<std::size_t>(color)] = value;
    if (color < 8) pens.backgrounds[static_cast<std::size_t>(color)] = value;
  }
  return pens;
}

// The short gap (see DrawCells) of unchanged cells before `column` written
// again, when they are all known and in the pen the terminal has.
void ScreenEncoder::RewriteShortGap(int column, int row, std::string& out) {
  for (int c = column_; c < column; ++c) {
    const ShownCell& gap = shown_[CellIndex(c, row)];
    if (gap.glyph == kNotKnown || gap.pen != pen_) return;
  }
  for (int c = column_; c < column; ++c) cp437::AppendUtf8(shown_[CellIndex(c, row)].glyph, out);
  column_ = column;
}

void ScreenEncoder::DrawCells(const ScreenFrame& frame, bool cursor_visible, std::string& out) {
  const FramePens pens = PensOf(frame);
  bool hid_for_drawing = false;
  for (int row = 1; row <= video::kRows; ++row) {
    for (int column = 1; column <= video::kColumns; ++column) {
      const std::size_t offset = static_cast<std::size_t>((row - 1) * video::kBytesPerRow + (column - 1) * video::kBytesPerCell);
      const std::uint8_t attr = frame.cells[offset + 1];
      ShownCell want;
      want.glyph = ShownGlyph(frame.cells[offset]);
      want.attr = attr;
      want.pen.foreground = pens.foregrounds[attr & 0x0F];
      want.pen.background = pens.backgrounds[(attr >> 4) & 0x07];
      want.pen.blink = (attr & 0x80) != 0;
      const std::size_t index = CellIndex(column, row);
      if (!every_cell_ours_ && !frame.written[index]) continue;  // the terminal keeps what it shows
      ShownCell& have = shown_[index];
      if (have.SameLook(want)) {
        have.attr = attr;
        continue;
      }
      if (!hid_for_drawing && cursor_visible && cursor_visible_ != 0) {
        out += csi::HideCursor();  // no cursor running across the screen while it is drawn
        cursor_visible_ = 0;
      }
      hid_for_drawing = true;
      // A short gap of unchanged cells in the same colours is cheaper to
      // write again than to jump over.
      if (row == row_ && column > column_ && column - column_ <= 3 && pen_known_) RewriteShortGap(column, row, out);
      MoveTo(column, row, out);
      SetPen(want.pen, out);
      cp437::AppendUtf8(want.glyph, out);
      have = want;
      ++column_;
    }
  }
}

void ScreenEncoder::PlaceCursor(const ScreenFrame& frame, bool visible, std::string& out) {
  if (!visible) {
    if (cursor_visible_ != 0) {
      out += csi::HideCursor();
      cursor_visible_ = 0;
    }
    return;
  }
  const int column = std::clamp(frame.cursor_column, 1, video::kColumns);
  const int row = std::clamp(frame.cursor_row, 1, video::kRows);
  MoveTo(column, row, out);
  const int style = CursorStyleOf(frame.cursor_shape);
  if (style != cursor_style_) {
    out += styles_ == CursorStyles::kDecscusr ? csi::CursorStyle(style) : csi::LinuxCursorStyle(style == 1 ? 6 : 2);
    cursor_style_ = style;
    cursor_style_sent_ = true;
  }
  if (cursor_visible_ != 1) {
    out += csi::ShowCursor();
    cursor_visible_ = 1;
  }
}

void ScreenEncoder::Encode(const ScreenFrame& frame, std::string& out) {
  const bool visible = bios::CursorVisible(frame.cursor_shape);
  if (frame.scrolled_lines > 0 && !awaiting_redraw_) ScrollUp(frame.scrolled_lines, out);
  DrawCells(frame, visible, out);
  encoded_ = true;
  awaiting_redraw_ = false;
  frame_cursor_row_ = frame.cursor_row;
  PlaceCursor(frame, visible, out);
}

int ScreenEncoder::BottomRow() const {
  if (!encoded_) return 0;
  int bottom = std::clamp(frame_cursor_row_, 1, video::kRows);
  for (int row = video::kRows; row > bottom; --row) {
    for (int column = 1; column <= video::kColumns; ++column) {
      const ShownCell& cell = shown_[CellIndex(column, row)];
      // What the terminal showed before the program is taken as blank.
      if ((cell.glyph != 0x20 && cell.glyph != kNotKnown) || (cell.attr & 0x70) != 0) return row;
    }
  }
  return bottom;
}

}  // namespace terminal
