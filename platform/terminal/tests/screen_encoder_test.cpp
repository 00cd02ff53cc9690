#include "screen_encoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "bios_video.h"
#include "cp437.h"
#include "sample_frames.h"
#include "terminal_model.h"

namespace {

using terminal::ColorMode;
using terminal::ScreenEncoder;
using terminal::ScreenFrame;
using terminal_testing::BlankFrame;
using terminal_testing::BusyFrame;
using terminal_testing::kBlockCursor;
using terminal_testing::kHiddenCursor;
using terminal_testing::kUnderlineCursor;
using terminal_testing::DrawMenuBar;
using terminal_testing::Put;
using terminal_testing::PutText;
using terminal_testing::TerminalModel;

std::uint32_t Expected(const ScreenFrame& frame, int color, ColorMode mode) {
  const vga::Rgb rgb = frame.colors[static_cast<std::size_t>(color)];
  switch (mode) {
    case ColorMode::kTrueColor: {
      auto scale = [](int v) { return static_cast<std::uint32_t>((v * 255 + 31) / 63); };
      return (scale(rgb.red) << 16) | (scale(rgb.green) << 8) | scale(rgb.blue);
    }
    case ColorMode::kPalette256: return terminal::Nearest256(rgb);
    case ColorMode::kAnsi16: return terminal::AnsiColorOf(color);
  }
  return 0;
}

// Replays everything encoded so far and compares it with the frame, cell by cell.
void ExpectShows(const TerminalModel& model, const ScreenFrame& frame, ColorMode mode) {
  ASSERT_TRUE(model.Unknown().empty()) << model.Unknown().front();
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column) {
      const std::size_t offset = static_cast<std::size_t>((row - 1) * 160 + (column - 1) * 2);
      const std::uint8_t attr = frame.cells[offset + 1];
      const auto& cell = model.At(column, row);
      ASSERT_EQ(cell.glyph, cp437::ToUnicode(frame.cells[offset])) << column << "," << row;
      ASSERT_EQ(cell.foreground, Expected(frame, attr & 0x0F, mode)) << column << "," << row;
      ASSERT_EQ(cell.background, Expected(frame, (attr >> 4) & 0x07, mode)) << column << "," << row;
      ASSERT_EQ(cell.blink, (attr & 0x80) != 0) << column << "," << row;
    }
  const bool visible = bios::CursorVisible(frame.cursor_shape);
  ASSERT_EQ(model.CursorVisible(), visible);
  if (visible) {
    ASSERT_EQ(model.CursorColumn(), frame.cursor_column);
    ASSERT_EQ(model.CursorRow(), frame.cursor_row);
  }
}

class EncoderInEveryMode : public ::testing::TestWithParam<ColorMode> {};

// Random edits of every kind, each frame replayed on a terminal wider and
// taller than the screen: what the terminal shows is always the frame.
TEST_P(EncoderInEveryMode, EveryFrameReplaysExactly) {
  const ColorMode mode = GetParam();
  ScreenEncoder encoder(mode);
  TerminalModel model(100, 30);
  std::mt19937 random(1234);
  ScreenFrame frame = BusyFrame();
  for (int step = 0; step < 300; ++step) {
    switch (random() % 6) {
      case 0:  // a few cells
        for (int k = random() % 6; k >= 0; --k)
          Put(frame, 1 + static_cast<int>(random() % 80), 1 + static_cast<int>(random() % 25),
              static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()));
        break;
      case 1: {  // a whole row of text
        const int row = 1 + static_cast<int>(random() % 25);
        const auto attr = static_cast<std::uint8_t>(random());
        for (int column = 1; column <= 80; ++column) Put(frame, column, row, static_cast<std::uint8_t>('A' + column % 26), attr);
        break;
      }
      case 2:  // a colour of the DAC changes (a fade step)
        frame.colors[random() % 16] = vga::Rgb{static_cast<std::uint8_t>(random() % 64),
                                               static_cast<std::uint8_t>(random() % 64),
                                               static_cast<std::uint8_t>(random() % 64)};
        break;
      case 3:  // the cursor moves, shows or hides
        frame.cursor_column = 1 + static_cast<int>(random() % 80);
        frame.cursor_row = 1 + static_cast<int>(random() % 25);
        frame.cursor_shape = random() % 3 == 0 ? kHiddenCursor : (random() % 2 ? kUnderlineCursor : kBlockCursor);
        break;
      case 4:  // cells near each other, so gaps are written over
        for (int column = 1 + static_cast<int>(random() % 70), k = 0; k < 4; ++k, column += 1 + static_cast<int>(random() % 3))
          Put(frame, column, 5, static_cast<std::uint8_t>('a' + k), 0x1E);
        break;
      default:  // nothing
        break;
    }
    std::string out;
    encoder.Encode(frame, out);
    model.Feed(out);
    ExpectShows(model, frame, mode);
    if (::testing::Test::HasFatalFailure()) FAIL() << "at step " << step;
  }
}

TEST_P(EncoderInEveryMode, UnchangedScreenWritesNothing) {
  ScreenEncoder encoder(GetParam());
  ScreenFrame frame = BusyFrame();
  frame.cursor_shape = kUnderlineCursor;
  frame.cursor_column = 40;
  frame.cursor_row = 12;
  std::string out;
  encoder.Encode(frame, out);
  EXPECT_FALSE(out.empty());
  out.clear();
  encoder.Encode(frame, out);
  EXPECT_EQ(out, "");
}

INSTANTIATE_TEST_SUITE_P(Modes, EncoderInEveryMode,
                         ::testing::Values(ColorMode::kTrueColor, ColorMode::kPalette256, ColorMode::kAnsi16),
                         [](const ::testing::TestParamInfo<ColorMode>& info) {
                           return std::string(info.param == ColorMode::kTrueColor    ? "TrueColor"
                                              : info.param == ColorMode::kPalette256 ? "Palette256"
                                                                                     : "Ansi16");
                         });

TEST(ScreenEncoder, OneRowOfAMenuCostsLessThanAKilobyte) {
  ScreenEncoder encoder(ColorMode::kTrueColor);
  ScreenFrame frame = BusyFrame();
  std::string out;
  encoder.Encode(frame, out);
  DrawMenuBar(frame, 0);
  out.clear();
  encoder.Encode(frame, out);  // the whole 65-cell row changes
  EXPECT_GT(out.size(), 65u);
  EXPECT_LT(out.size(), 1024u);
  DrawMenuBar(frame, 1);  // the highlight moves on
  out.clear();
  encoder.Encode(frame, out);
  EXPECT_GT(out.size(), 17u);
  EXPECT_LT(out.size(), 256u);
}

TEST(ScreenEncoder, FullTrueColorRepaintUnder24Kilobytes) {
  ScreenEncoder encoder(ColorMode::kTrueColor);
  std::string out;
  encoder.Encode(BusyFrame(), out);
  EXPECT_LT(out.size(), 24u * 1024u);
  out.clear();
  encoder.Invalidate();
  encoder.Encode(BusyFrame(), out);
  EXPECT_LT(out.size(), 24u * 1024u);
}

TEST(ScreenEncoder, FadeStepChangesTheColoursInTrueColor) {
  ScreenEncoder encoder(ColorMode::kTrueColor);
  ScreenFrame frame = BlankFrame();
  PutText(frame, 1, 1, "HELLO", 0x0C);  // light red on black
  std::string out;
  encoder.Encode(frame, out);
  EXPECT_NE(out.find("38;2;255;85;85"), std::string::npos) << out;
  // One fade step: every component times 62 / 63, truncated.
  for (vga::Rgb& rgb : frame.colors) {
    rgb.red = static_cast<std::uint8_t>(rgb.red * 62 / 63);
    rgb.green = static_cast<std::uint8_t>(rgb.green * 62 / 63);
    rgb.blue = static_cast<std::uint8_t>(rgb.blue * 62 / 63);
  }
  out.clear();
  encoder.Encode(frame, out);
  EXPECT_NE(out.find("38;2;251;81;81"), std::string::npos) << out;  // 62, 20, 20
  EXPECT_NE(out.find("HELLO"), std::string::npos);
}

TEST(ScreenEncoder, FadeOnlyTakesItsTimeWithSixteenColours) {
  ScreenEncoder encoder(ColorMode::kAnsi16);
  ScreenFrame frame = BlankFrame();
  PutText(frame, 1, 1, "HELLO", 0x1C);
  std::string out;
  encoder.Encode(frame, out);
  EXPECT_NE(out.find("\x1B[0;91;44m"), std::string::npos) << out;
  for (vga::Rgb& rgb : frame.colors) rgb = vga::Rgb{0, 0, 0};
  out.clear();
  encoder.Encode(frame, out);
  EXPECT_EQ(out, "");
}

TEST(ScreenEncoder, BlinkBitIsSgr5) {
  ScreenEncoder encoder(ColorMode::kAnsi16);
  ScreenFrame frame = BlankFrame();
  Put(frame, 1, 1, 'B', 0x8F);
  Put(frame, 2, 1, 'n', 0x0F);
  std::string out;
  encoder.Encode(frame, out);
  EXPECT_NE(out.find("\x1B[0;97;40;5mB\x1B[25mn"), std::string::npos) << out;
}

TEST(ScreenEncoder, CursorShownHiddenAndShapedByTheBiosShape) {
  struct Case {
    std::uint16_t shape;
    const char* expected;
  };
  const Case cases[] = {
      {kHiddenCursor, "\x1B[?25l"},
      {0x0706, "\x1B[?25l"},  // start below end: no cursor
      {kUnderlineCursor, "\x1B[3 q\x1B[?25h"},
      {0x0607, "\x1B[3 q\x1B[?25h"},
      {kBlockCursor, "\x1B[1 q\x1B[?25h"},
  };
  for (const Case& c : cases) {
    ScreenEncoder encoder(ColorMode::kAnsi16);
    ScreenFrame frame = BlankFrame(kHiddenCursor);
    std::string out;
    encoder.Encode(frame, out);
    frame.cursor_shape = c.shape;
    frame.cursor_column = 10;
    frame.cursor_row = 5;
    out.clear();
    encoder.Encode(frame, out);
    if (c.shape == kHiddenCursor || c.shape == 0x0706) {
      EXPECT_EQ(out, "") << std::hex << c.shape;  // already hidden
    } else {
      EXPECT_EQ(out, std::string("\x1B[5;10H") + c.expected) << std::hex << c.shape;
    }
  }
}

TEST(ScreenEncoder, LinuxConsoleCursorStyles) {
  EXPECT_EQ(terminal::CursorStylesForTerm("linux"), terminal::CursorStyles::kLinuxConsole);
  EXPECT_EQ(terminal::CursorStylesForTerm("xterm-256color"), terminal::CursorStyles::kDecscusr);
  EXPECT_EQ(terminal::CursorStylesForTerm(nullptr), terminal::CursorStyles::kDecscusr);
  ScreenEncoder encoder(ColorMode::kAnsi16, terminal::CursorStyles::kLinuxConsole);
  EXPECT_EQ(encoder.CursorStyleReset(), "");
  ScreenFrame frame = BlankFrame(kBlockCursor);
  std::string out;
  encoder.Encode(frame, out);
  EXPECT_NE(out.find("\x1B[?6c"), std::string::npos);
  EXPECT_EQ(out.find(" q"), std::string::npos);
  EXPECT_EQ(encoder.CursorStyleReset(), "\x1B[?0c");
}

TEST(ScreenEncoder, BottomRowIsBelowTheLastThingDrawn) {
  ScreenEncoder encoder(ColorMode::kAnsi16);
  EXPECT_EQ(encoder.BottomRow(), 0);
  ScreenFrame frame = BlankFrame();
  frame.cursor_row = 5;
  std::string out;
  encoder.Encode(frame, out);
  EXPECT_EQ(encoder.BottomRow(), 5);  // nothing drawn: the cursor's row
  PutText(frame, 30, 12, "credits", 0x0E);
  encoder.Encode(frame, out);
  EXPECT_EQ(encoder.BottomRow(), 12);
  Put(frame, 1, 20, ' ', 0x10);  // a blank on blue still shows
  encoder.Encode(frame, out);
  EXPECT_EQ(encoder.BottomRow(), 20);
}

// The terminal as the shell left it: "shell <row>" on each of its rows.
TerminalModel ShellScreen(int columns = 100, int rows = 30) {
  TerminalModel model(columns, rows);
  for (int row = 1; row <= rows; ++row) model.Feed("\x1B[" + std::to_string(row) + "H" + "shell " + std::to_string(row));
  return model;
}

char32_t ShellGlyph(int column, int row) {
  const std::string text = "shell " + std::to_string(row);
  return column <= static_cast<int>(text.size()) ? static_cast<char32_t>(text[static_cast<std::size_t>(column - 1)]) : U' ';
}

void MarkWritten(ScreenFrame& frame, int column, int row) {
  frame.written.set(static_cast<std::size_t>((row - 1) * 80 + (column - 1)));
}

TEST(ScreenEncoder, CellsNeverWrittenAreNotSentButWrittenBlanksAre) {
  ScreenEncoder encoder(ColorMode::kTrueColor);
  TerminalModel model = ShellScreen();
  ScreenFrame frame = BlankFrame();
  frame.written.reset();
  std::string out;
  encoder.Encode(frame, out);
  EXPECT_EQ(out, "\x1B[?25l");  // the cursor's look, no cell
  model.Feed(out);
  PutText(frame, 1, 3, "hi", 0x0E);
  for (int column : {1, 2, 5}) MarkWritten(frame, column, 3);  // 5: a blank written over the shell's text
  out.clear();
  encoder.Encode(frame, out);
  model.Feed(out);
  ASSERT_TRUE(model.Unknown().empty()) << model.Unknown().front();
  std::u32string row3;
  for (int column = 1; column <= 8; ++column) row3 += model.At(column, 3).glyph;
  EXPECT_EQ(row3, U"hiel  3 ");  // columns 3, 4, 6 and 7 still the shell's
  EXPECT_EQ(model.At(5, 3).background, 0u) << "a written blank in the program's black";
  EXPECT_EQ(model.At(1, 1).glyph, U's');
  out.clear();
  encoder.Encode(frame, out);
  EXPECT_EQ(out, "");
  EXPECT_EQ(encoder.BottomRow(), 3) << "the shell's rows count as blank";

  frame.written.set();  // a clear screen: every cell the program's
  out.clear();
  encoder.Encode(frame, out);
  model.Feed(out);
  ExpectShows(model, frame, ColorMode::kTrueColor);
}

// Text written on the bottom row scrolls the whole screen; the shell's rows
// the program never wrote over move up with it, as on the PC.
TEST(ScreenEncoder, AScrollOfTheWholeScreenScrollsTheShellsRowsAlong) {
  ScreenEncoder encoder(ColorMode::kAnsi16);
  TerminalModel model = ShellScreen();
  ScreenFrame frame = BlankFrame();
  frame.written.reset();
  PutText(frame, 1, 25, "first", 0x07);
  for (int column = 1; column <= 5; ++column) MarkWritten(frame, column, 25);
  std::string out;
  encoder.Encode(frame, out);
  model.Feed(out);
  // The BIOS scroll moves the cells and the marks; the new row is written.
  for (int row = 1; row < 25; ++row)
    for (int column = 1; column <= 80; ++column) {
      Put(frame, column, row, frame.cells[static_cast<std::size_t>(row * 160 + (column - 1) * 2)], 0x07);
    }
  frame.written >>= 80;
  for (int column = 1; column <= 80; ++column) {
    Put(frame, column, 25, ' ', 0x07);
    MarkWritten(frame, column, 25);
  }
  PutText(frame, 1, 25, "second", 0x07);
  frame.scrolled_lines = 1;
  out.clear();
  encoder.Encode(frame, out);
  EXPECT_EQ(out.find("first"), std::string::npos) << "moved by the terminal, not drawn again";
  model.Feed(out);
  ASSERT_TRUE(model.Unknown().empty()) << model.Unknown().front();
  for (int row = 1; row <= 23; ++row) EXPECT_EQ(model.At(7, row).glyph, ShellGlyph(7, row + 1)) << row;
  EXPECT_EQ(model.At(1, 24).glyph, U'f');
  EXPECT_EQ(model.At(7, 24).glyph, U'2') << "the shell's row 25 beside the program's text";
  EXPECT_EQ(model.At(1, 25).glyph, U's');
  EXPECT_EQ(model.At(8, 25).glyph, U' ') << "the row that came in is the program's";
  EXPECT_EQ(model.At(7, 26).glyph, U'2') << "rows below the screen stay";
  EXPECT_EQ(model.At(8, 26).glyph, U'6');

  // After the terminal was cleared for a redraw, a scroll is nothing to follow.
  encoder.Invalidate();
  frame.scrolled_lines = 3;
  model.Feed("\x1B[2J");
  out.clear();
  encoder.Encode(frame, out);
  EXPECT_EQ(out.find("\x1B[1;25r"), std::string::npos);
  model.Feed(out);
  ExpectShows(model, frame, ColorMode::kAnsi16);
}

// Random writes, direct changes and scrolls over a terminal with the shell's
// text: every written cell shows the frame, every other one the shell's text
// where the scrolls took it.
TEST(ScreenEncoder, ShellTextAndWrittenCellsReplayExactly) {
  ScreenEncoder encoder(ColorMode::kTrueColor);
  TerminalModel model = ShellScreen();
  ScreenFrame frame = BlankFrame();
  frame.written.reset();
  std::mt19937 random(99);
  int scrolled = 0;  // how far the shell's text has moved up
  for (int step = 0; step < 200; ++step) {
    const unsigned what = random() % 5;
    if (what < 3) {
      for (int k = random() % 4; k >= 0; --k) {
        const int column = 1 + static_cast<int>(random() % 80), row = 1 + static_cast<int>(random() % 25);
        Put(frame, column, row, static_cast<std::uint8_t>(random() % 2 ? ' ' : 'A' + random() % 26), static_cast<std::uint8_t>(random()));
        MarkWritten(frame, column, row);
      }
    } else if (what == 3 && random() % 4 == 0) {
      const int lines = 1 + static_cast<int>(random() % 2);
      for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) {
          const std::size_t from = static_cast<std::size_t>((row - 1 + lines) * 160 + (column - 1) * 2);
          if (row + lines <= 25) {
            Put(frame, column, row, frame.cells[from], frame.cells[from + 1]);
          } else {
            Put(frame, column, row, ' ', 0x07);
          }
        }
      frame.written >>= static_cast<std::size_t>(lines * 80);
      for (int row = 26 - lines; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) MarkWritten(frame, column, row);
      frame.scrolled_lines += lines;
      scrolled += lines;
    }
    if (random() % 3 == 0) continue;  // scrolls and writes pile up until the next frame
    std::string out;
    encoder.Encode(frame, out);
    frame.scrolled_lines = 0;
    model.Feed(out);
    ASSERT_TRUE(model.Unknown().empty()) << model.Unknown().front();
    for (int row = 1; row <= 25; ++row)
      for (int column = 1; column <= 80; ++column) {
        const std::size_t offset = static_cast<std::size_t>((row - 1) * 160 + (column - 1) * 2);
        const bool written = frame.written[static_cast<std::size_t>((row - 1) * 80 + (column - 1))];
        const char32_t want = written ? cp437::ToUnicode(frame.cells[offset]) : ShellGlyph(column, row + scrolled);
        ASSERT_EQ(model.At(column, row).glyph, want) << column << "," << row << " at step " << step;
      }
  }
  EXPECT_GT(scrolled, 3);
}

}  // namespace
