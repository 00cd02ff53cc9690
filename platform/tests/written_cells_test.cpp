// Which cells count as written: the console's and the BIOS's writes mark
// them, direct writes count once they change a cell, whole-screen scrolls
// move the marks along. The terminal shows only these cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "bios_video.h"
#include "console.h"
#include "testing/console_testing.h"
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

}  // namespace
