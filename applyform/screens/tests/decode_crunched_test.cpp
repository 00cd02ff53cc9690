#include <string>
#include <vector>

#include "crunched_screens.h"
#include "screen_fixture.h"

namespace {

class DecodeCrunchedTest : public ScreenTest {
 protected:
  static void Decode(const std::vector<std::uint8_t>& data, int column = 1, int row = 1) {
    DecodeCrunched(data.data(), column, row, static_cast<std::uint16_t>(data.size()));
  }
  static std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
    return {values.begin(), values.end()};
  }
};

TEST_F(DecodeCrunchedTest, CountZeroDrawsNothing) {
  const std::vector<std::uint8_t> data = Bytes({15, 'A', 'B', 24, 'C'});
  DecodeCrunched(data.data(), 1, 1, 0);
  EXPECT_EQ(UntouchedCells(), 2000);
}

TEST_F(DecodeCrunchedTest, CharactersBeforeAnyColourAreBlackOnBlack) {
  Decode(Bytes({'A', 'B'}));
  EXPECT_EQ(video::Char(1, 1), 'A');
  EXPECT_EQ(video::Attr(1, 1), 0x00);
  EXPECT_EQ(video::Char(2, 1), 'B');
  EXPECT_EQ(video::Attr(2, 1), 0x00);
  EXPECT_TRUE(Untouched(3, 1));
}

TEST_F(DecodeCrunchedTest, ColourCodesChangeOnlyTheirOwnPartOfTheAttribute) {
  struct Case {
    std::vector<std::uint8_t> data;
    std::uint8_t attr;
  } cases[] = {
      {Bytes({14, 'x'}), 0x0E},
      {Bytes({14, 22, 'x'}), 0x6E},
      {Bytes({22, 14, 'x'}), 0x6E},
      {Bytes({14, 22, 9, 'x'}), 0x69},  // a new foreground keeps the background
      {Bytes({14, 22, 17, 'x'}), 0x1E},  // a new background keeps the foreground
      {Bytes({14, 27, 'x'}), 0x8E},      // blink toggles on ...
      {Bytes({14, 27, 16, 3, 'x'}), 0x83},  // ... survives colour codes ...
      {Bytes({14, 27, 27, 'x'}), 0x0E},  // ... and toggles off
      {Bytes({14, 28, 29, 30, 31, 'x'}), 0x0E},
  };
  for (const Case& c : cases) {
    FillWithSentinel();
    Decode(c.data);
    EXPECT_EQ(video::Char(1, 1), 'x');
    EXPECT_EQ(video::Attr(1, 1), c.attr) << "after " << c.data.size() << " bytes";
    EXPECT_TRUE(Untouched(2, 1)) << "codes 0-23 and 27-31 write no cell";
  }
}

TEST_F(DecodeCrunchedTest, SpaceRunWithZeroWritesOneSpace) {
  Decode(Bytes({3, 25, 0}));
  EXPECT_EQ(video::Char(1, 1), ' ');
  EXPECT_EQ(video::Attr(1, 1), 0x03);
  EXPECT_TRUE(Untouched(2, 1));
}

TEST_F(DecodeCrunchedTest, RunOf255WritesTwoHundredFiftySixCopiesLinearly) {
  Decode(Bytes({11, 17, 26, 255, 0xDB}));
  for (int cell = 0; cell < 256; ++cell) {
    const int column = cell % 80 + 1, row = cell / 80 + 1;
    ASSERT_EQ(video::Char(column, row), 0xDB) << column << "," << row;
    ASSERT_EQ(video::Attr(column, row), 0x1B);
  }
  EXPECT_TRUE(Untouched(17, 4));  // cell 257
  EXPECT_EQ(UntouchedCells(), 2000 - 256);
}

TEST_F(DecodeCrunchedTest, RunCharacterBelow32IsUsedUnchanged) {
  for (const std::uint8_t ch : {0, 7, 13, 24, 25, 26, 27, 31}) {
    FillWithSentinel();
    Decode(Bytes({7, 26, 2, ch, 'z'}));
    for (int column = 1; column <= 3; ++column) {
      EXPECT_EQ(video::Char(column, 1), ch) << "run of " << int{ch};
      EXPECT_EQ(video::Attr(column, 1), 0x07);
    }
    EXPECT_EQ(video::Char(4, 1), 'z') << "the character byte is not read again as a code";
  }
}

TEST_F(DecodeCrunchedTest, RowCodeGoesBelowTheRowStartNotBelowTheWritePosition) {
  Decode(Bytes({15, 'A', 'B', 'C', 24, 'D', 24, 24, 'E'}), 5, 3);
  EXPECT_EQ(video::Char(5, 3), 'A');
  EXPECT_EQ(video::Char(7, 3), 'C');
  EXPECT_EQ(video::Char(5, 4), 'D');
  EXPECT_EQ(video::Char(5, 6), 'E');
  EXPECT_EQ(video::Attr(5, 6), 0x0F);
  EXPECT_EQ(UntouchedCells(), 2000 - 5);
}

TEST_F(DecodeCrunchedTest, CellsAfterColumn80ContinueOnTheNextRow) {
  Decode(Bytes({2, 'a', 'b', 'c'}), 79, 1);
  EXPECT_EQ(video::Char(79, 1), 'a');
  EXPECT_EQ(video::Char(80, 1), 'b');
  EXPECT_EQ(video::Char(1, 2), 'c');
}

TEST_F(DecodeCrunchedTest, NothingIsWrittenBeyondRow25) {
  // 24 row codes reach row 25; a long run there fills it and drops the rest.
  std::vector<std::uint8_t> data = Bytes({9});
  data.insert(data.end(), 24, 24);
  data.insert(data.end(), {26, 255, 'X', 24, 'Y', 25, 255});
  data.insert(data.end(), 200, 24);  // far past the screen
  data.insert(data.end(), {26, 255, 'Z', 'Z'});
  const std::vector<std::uint8_t> before = Snapshot();
  Decode(data);
  for (int column = 1; column <= 80; ++column) {
    ASSERT_EQ(video::Char(column, 25), 'X');
    ASSERT_EQ(video::Attr(column, 25), 0x09);
  }
  const std::vector<std::uint8_t> after = Snapshot();
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + 24 * 160, after.begin()))
      << "rows 1-24 keep what they showed";
}

TEST_F(DecodeCrunchedTest, DestinationBelowTheScreenWritesNothing) {
  Decode(Bytes({15, 'A', 26, 80, 'B'}), 1, 26);
  Decode(Bytes({15, 'A', 26, 80, 'B'}), 1, 200);
  EXPECT_EQ(UntouchedCells(), 2000);
}

TEST_F(DecodeCrunchedTest, CodeWhoseArgumentsLieBeyondTheCountIsNotCarriedOut) {
  struct Case {
    std::vector<std::uint8_t> data;
    std::uint16_t count;
  } cases[] = {
      {Bytes({15, 'A', 25}), 3},
      {Bytes({15, 'A', 26}), 3},
      {Bytes({15, 'A', 26, 5}), 4},
      // The bytes are there, but the count ends before them.
      {Bytes({15, 'A', 25, 3}), 3},
      {Bytes({15, 'A', 26, 3, 'Q'}), 4},
      {Bytes({15, 'A', 26, 3, 'Q'}), 3},
  };
  for (const Case& c : cases) {
    FillWithSentinel();
    DecodeCrunched(c.data.data(), 1, 1, c.count);
    EXPECT_EQ(video::Char(1, 1), 'A');
    EXPECT_EQ(UntouchedCells(), 1999) << "count " << c.count << " of " << c.data.size() << " bytes";
  }
}

TEST_F(DecodeCrunchedTest, AttributeStartsAtZeroOnEveryCall) {
  Decode(Bytes({12, 20, 'A'}));
  Decode(Bytes({'B'}), 2, 1);
  EXPECT_EQ(video::Attr(1, 1), 0x4C);
  EXPECT_EQ(video::Attr(2, 1), 0x00);
}

TEST_F(DecodeCrunchedTest, DoesNotMoveTheCursorOrChangeTheConsoleColours) {
  console::GotoXY(10, 5);
  console::TextColor(14);
  console::TextBackground(2);
  Decode(Bytes({15, 17, 26, 255, 'X', 24, 24, 24, 24, 'Y'}));
  EXPECT_EQ(console::WhereX(), 10);
  EXPECT_EQ(console::WhereY(), 5);
  EXPECT_EQ(console::TextAttr(), 0x2E);
  console::Write("Z");
  EXPECT_EQ(video::Char(10, 5), 'Z');
  EXPECT_EQ(video::Attr(10, 5), 0x2E);
}

}  // namespace
