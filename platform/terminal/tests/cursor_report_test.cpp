#include "cursor_report.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CursorReport, TheAnswerIsTakenOutOfWhatWasTyped) {
  struct Case {
    std::string bytes;
    int row, column;  // 0: no whole answer
    std::string left;
  };
  const Case cases[] = {
      {"\x1B[3;1R", 3, 1, ""},
      {"\x1B[40;117R", 40, 117, ""},
      {"ab\x1B[12;7Rc", 12, 7, "abc"},
      {"\x1B[A\x1B[5;9R", 5, 9, "\x1B[A"},           // a cursor key before it
      {"\x1B[12;7", 0, 0, "\x1B[12;7"},               // not whole yet
      {"\x1B[12R", 0, 0, "\x1B[12R"},                 // no column
      {"\x1B[;5R", 0, 0, "\x1B[;5R"},
      {"\x1B[0;5R", 0, 0, "\x1B[0;5R"},
      {"\x1B[2~\x1B[1;2R\x1B[9;9R", 1, 2, "\x1B[2~\x1B[9;9R"},  // the first one only
      {"x", 0, 0, "x"},
  };
  for (const Case& c : cases) {
    std::string bytes = c.bytes;
    const auto report = terminal::TakeCursorReport(bytes);
    if (c.row == 0) {
      EXPECT_FALSE(report) << c.bytes;
    } else {
      ASSERT_TRUE(report) << c.bytes;
      EXPECT_EQ(report->row, c.row) << c.bytes;
      EXPECT_EQ(report->column, c.column) << c.bytes;
    }
    EXPECT_EQ(bytes, c.left) << c.bytes;
  }
}

}  // namespace
