// Which cells count as written: the console's and the BIOS's writes mark
// them, direct writes count once they change a cell, whole-screen scrolls
// move the marks along. The terminal shows only these cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bios_video.h"
#include "console.h"
#include "console_testing.h"
#include "video_memory.h"

namespace {

using Cells = std::vector<std::pair<int, int>>;  // (column, row)

// The written cells, in screen order.
Cells Written() {
  const video::CellMask mask = video::WrittenCells();
  Cells cells;
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column)
      if (mask[static_cast<std::size_t>((row - 1) * 80 + column - 1)]) cells.emplace_back(column, row);
  return cells;
}

Cells Span(int from_column, int to_column, int from_row, int to_row) {
  Cells cells;
  for (int row = from_row; row <= to_row; ++row)
    for (int column = from_column; column <= to_column; ++column) cells.emplace_back(column, row);
  return cells;
}

Cells Join(Cells a, const Cells& b) {
  a.insert(a.end(), b.begin(), b.end());
  std::sort(a.begin(), a.end(), [](auto x, auto y) { return x.second != y.second ? x.second < y.second : x.first < y.first; });
  return a;
}

class WrittenCellsTest : public testing_support::HeadlessConsoleTest {};

TEST_F(WrittenCellsTest, ConsoleOperationsMarkWhatTheyPutOnTheScreen) {
  struct Case {
    const char* name;
    std::function<void()> act;
    Cells written;
  };
  const std::vector<Case> cases = {
      {"nothing at start", [] {}, {}},
      {"moves, colours and control bytes", [] {
         console::GotoXY(5, 5);
         console::TextColor(14);
         console::Write("\r\n\a\b");
       }, {}},
      {"glyphs, a blank among them", [] {
         console::GotoXY(3, 2);
         console::Write("a b");
       }, Span(3, 5, 2, 2)},
      {"wrap at the end of a row", [] {
         console::GotoXY(79, 1);
         console::Write("xyz");
       }, Join(Span(79, 80, 1, 1), Span(1, 1, 2, 2))},
      {"clear to the end of the row", [] {
         console::GotoXY(70, 3);
         console::ClrEol();
       }, Span(70, 80, 3, 3)},
      {"clear screen", [] { console::ClrScr(); }, Span(1, 80, 1, 25)},
      {"clear a window", [] {
         console::Window(11, 5, 20, 7);
         console::ClrScr();
       }, Span(11, 20, 5, 7)},
      {"a window scrolls", [] {
         console::Window(11, 5, 20, 7);
         console::GotoXY(1, 3);
         console::Write("\n");
       }, Span(11, 20, 5, 7)},
      {"a line's echo taken back", [] {
         console::GotoXY(1, 9);
         console::PushKeys("ab\b\r");
         console::ReadLine();
       }, Span(1, 2, 9, 9)},
      {"BIOS scroll of a rectangle", [] { bios::ScrollDown(1, 0x1F, 2, 4, 3, 6); }, Span(5, 7, 3, 4)},
      {"BIOS scroll of the whole screen down", [] { bios::ScrollDown(1, 0x07, 0, 0, 24, 79); }, Span(1, 80, 1, 25)},
      {"direct writes that change a cell", [] {
         video::Char(10, 4) = 'X';
         video::Attr(20, 4) = 0x1F;
         video::Char(30, 4) = ' ';  // as it was: no change
         video::Attr(30, 4) = 0x07;
       }, {{10, 4}, {20, 4}}},
  };
  for (const Case& c : cases) {
    console::Reset();
    c.act();
    EXPECT_EQ(Written(), c.written) << c.name;
  }
}

TEST_F(WrittenCellsTest, ADirectChangeStaysWrittenWhenTheCellIsBlankAgain) {
  video::Char(1, 1) = 0xDB;
  EXPECT_EQ(Written(), (Cells{{1, 1}}));
  video::Char(1, 1) = ' ';
  EXPECT_EQ(Written(), (Cells{{1, 1}}));
  console::Reset();
  EXPECT_EQ(Written(), Cells{});
}

TEST_F(WrittenCellsTest, AScrollOfTheWholeScreenMovesTheMarksAndCountsTheLines) {
  console::GotoXY(1, 24);
  console::Write("top");
  video::Char(5, 25) = 'd';  // directly, not seen yet
  console::GotoXY(1, 25);
  console::Write("\n");  // the console's own scroll at the bottom
  bios::ScrollUp(2, 0x07, 0, 0, 24, 79);
  EXPECT_EQ(Written(), Join(Join(Span(1, 3, 21, 21), Span(5, 5, 22, 22)), Span(1, 80, 23, 25)));
  EXPECT_EQ(video::TakeScrolledLines(), 3);
  EXPECT_EQ(video::TakeScrolledLines(), 0);
  EXPECT_EQ(video::Char(1, 21), 't');
  EXPECT_EQ(video::Char(5, 22), 'd');
  // Once every cell is written there is nothing of the shell's left to move.
  console::ClrScr();
  EXPECT_EQ(video::TakeScrolledLines(), 0);
  console::GotoXY(1, 25);
  console::Write("\n");
  EXPECT_EQ(video::TakeScrolledLines(), 0);
}

TEST_F(WrittenCellsTest, AScreenCoveredByTextOrDirectWritesHasNothingOfTheShellToScroll) {
  for (const int direct_rows : {0, 12}) {
    console::Reset();
    for (int row = 1; row <= direct_rows; ++row)
      for (int column = 1; column <= 80; ++column) video::Char(column, row) = 0xB0;
    console::GotoXY(1, direct_rows + 1);
    console::Write(std::string(static_cast<std::size_t>((25 - direct_rows) * 80), 'x'));  // the last glyph wraps and scrolls
    EXPECT_EQ(video::TakeScrolledLines(), 0) << direct_rows;
    EXPECT_TRUE(video::WrittenCells().all()) << direct_rows;
  }
}

// The marks by their plain definition, a cell at a time, the whole screen
// looked at before every scroll: the bookkeeping by rows must agree with it
// after any mix of marks, direct writes, scrolls and clears.
struct CellByCellMarks {
  video::CellMask written;
  int scrolled_lines = 0;

  void TakeDirectChanges() {
    for (std::size_t cell = 0; cell < video::kCells; ++cell)
      if (video::Memory()[cell * 2] != ' ' || video::Memory()[cell * 2 + 1] != 0x07) written.set(cell);
  }
  void Mark(int left, int top, int right, int bottom) {
    for (int row = top; row <= bottom; ++row)
      for (int column = left; column <= right; ++column) written.set(static_cast<std::size_t>((row - 1) * 80 + column - 1));
  }
  void ScrollUp(int lines) {  // before video memory moves
    TakeDirectChanges();
    if (!written.all()) scrolled_lines += lines;
    written >>= static_cast<std::size_t>(lines * 80);
    Mark(1, 26 - lines, 80, 25);
  }
};

TEST_F(WrittenCellsTest, RowBookkeepingAgreesWithTheCellByCellDefinition) {
  std::mt19937 random(15);
  auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  CellByCellMarks expected;
  for (int step = 0; step < 30000; ++step) {
    const int column = 1 + below(80), row = 1 + below(25);
    const int run = 1 + below(81 - column);
    switch (below(10)) {
      case 0: case 1: case 2:  // the console puts a run of glyphs along a row
        for (int c = column; c < column + run; ++c) {
          video::Char(c, row) = static_cast<std::uint8_t>(below(2) ? ' ' : 'x');
          video::MarkWritten(c, row);
          expected.Mark(c, row, c, row);
        }
        break;
      case 3: {  // a rectangle cleared or scrolled
        const int bottom = row + below(26 - row);
        video::MarkWritten(column, row, column + run - 1, bottom);
        expected.Mark(column, row, column + run - 1, bottom);
        break;
      }
      case 4: case 5: case 6:  // direct writes, sometimes back to the power-on cell
        for (int c = column; c < column + run; ++c) {
          video::Char(c, row) = static_cast<std::uint8_t>(below(2) ? ' ' : 0xDB);
          video::Attr(c, row) = static_cast<std::uint8_t>(below(2) ? 0x07 : 0x1F);
        }
        break;
      case 7: case 8: {  // the whole screen scrolls up
        const int lines = below(8) ? 1 : 1 + below(26);  // mostly the console's own line at the bottom
        if (lines < 25) {
          expected.ScrollUp(lines);
        } else {
          expected.Mark(1, 1, 80, 25);
        }
        bios::ScrollUp(lines, below(2) ? 0x07 : 0x4E, 0, 0, 24, 79);
        break;
      }
      default:
        if (below(10) == 0) {
          video::Clear();
          expected = CellByCellMarks{};
        }
    }
    if (below(3)) continue;  // direct writes go unseen until the next look or scroll
    expected.TakeDirectChanges();
    ASSERT_EQ(video::WrittenCells(), expected.written) << "step " << step;
    ASSERT_EQ(video::TakeScrolledLines(), expected.scrolled_lines) << "step " << step;
    expected.scrolled_lines = 0;
  }
}

}  // namespace
