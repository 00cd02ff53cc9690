// Turns a screen frame into the bytes that make the terminal show it, writing
// only what changed since the frame before: the menu of applyform redraws its
// whole backdrop on every key, so unchanged cells must cost nothing.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "csi.h"
#include "color_mapping.h"
#include "screen_frame.h"

namespace terminal {

// How the cursor's look is set: DECSCUSR (xterm and most others), or the
// Linux console's own sequence, which would print DECSCUSR's final byte.
enum class CursorStyles { kDecscusr, kLinuxConsole };
CursorStyles CursorStylesForTerm(const char* term);  // term may be null

class ScreenEncoder {
 public:
  explicit ScreenEncoder(ColorMode mode, CursorStyles styles = CursorStyles::kDecscusr)
      : mode_(mode), styles_(styles) {}

  // The terminal's screen is no longer known and the caller clears it (after
  // a resize, a child program or a suspend): the next Encode draws every
  // cell and sets the colours, the cursor and its shape again. From then on
  // every cell is the program's, written or not.
  void Invalidate();

  // Appends what turns the terminal from the last encoded frame into this one.
  // The 80x25 screen is drawn at the terminal's top-left. Until Invalidate,
  // the cells the program has not written are left as the terminal shows
  // them, and a scroll of the whole screen scrolls the terminal's rows 1-25.
  void Encode(const ScreenFrame& frame, std::string& out);

  // The lowest row (1-25) that shows anything but blanks on black, or holds
  // the cursor: the shell's prompt belongs below it. 0 before the first frame.
  int BottomRow() const;

  // What gives the terminal its own cursor look back; empty when no style
  // was ever sent.
  std::string_view CursorStyleReset() const;

 private:
  struct Pen {
    std::uint32_t foreground = 0;  // 0xRRGGBB, a 256-colour index or an ANSI number, by mode
    std::uint32_t background = 0;
    bool blink = false;
    friend bool operator==(const Pen&, const Pen&) = default;
  };
  struct ShownCell {
    std::uint8_t glyph = kNotKnown;  // the blanks 0x00 and 0xFF kept as 0x20
    std::uint8_t attr = 0;
    Pen pen;
    bool SameLook(const ShownCell& other) const { return glyph == other.glyph && pen == other.pen; }
  };
  static constexpr std::uint8_t kNotKnown = 0;  // a glyph the terminal is never sent
  static constexpr int kEndOfRow = video::kColumns + 1;  // after the last column only a CR is a safe way on

  struct FramePens {
    std::array<std::uint32_t, 16> foregrounds{};
    std::array<std::uint32_t, 8> backgrounds{};
  };
  FramePens PensOf(const ScreenFrame& frame) const;
  // The phases of Encode: the cells that changed, then the cursor.
  void DrawCells(const ScreenFrame& frame, bool cursor_visible, std::string& out);
  void RewriteShortGap(int column, int row, std::string& out);
  void PlaceCursor(const ScreenFrame& frame, bool visible, std::string& out);
  void ScrollUp(int lines, std::string& out);
  void MoveTo(int column, int row, std::string& out);
  void SetPen(const Pen& pen, std::string& out);
  void AddColor(std::uint32_t value, bool background, csi::Sequence& sgr) const;

  ColorMode mode_;
  CursorStyles styles_;
  std::array<ShownCell, video::kCells> shown_{};
  bool encoded_ = false;          // a frame was encoded
  bool awaiting_redraw_ = false;  // invalidated, not encoded since
  bool every_cell_ours_ = false;  // the terminal was cleared for the program
  Pen pen_;
  bool pen_known_ = false;
  int column_ = 0;  // where the terminal's cursor is; 0: not known
  int row_ = 0;
  int cursor_visible_ = -1;  // -1 not known
  int cursor_style_ = -1;    // style sent (1 block, 3 underline); -1 none
  bool cursor_style_sent_ = false;
  int frame_cursor_row_ = 0;
};

}  // namespace terminal
