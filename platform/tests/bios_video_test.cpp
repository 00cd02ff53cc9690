#include "bios_video.h"

#include <gtest/gtest.h>

#include "console_testing.h"
#include "video_memory.h"

using testing_support::RowText;

namespace {

class BiosVideoTest : public testing_support::HeadlessConsoleTest {
 protected:
  void FillRows() {
    for (int row = 1; row <= 25; ++row)
      for (int col = 1; col <= 80; ++col) video::Char(col, row) = static_cast<std::uint8_t>('a' + (row - 1) % 26);
  }
};

TEST_F(BiosVideoTest, CursorShapeHidesWithBitFiveOrStartBelowEnd) {
  struct Case {
    std::uint16_t shape;
    bool visible;
  };
  for (const Case& c : {Case{0x0607, true}, Case{0x0506, true}, Case{0x2607, false}, Case{0x1400, false},
                        Case{0x0000, true}}) {
    SCOPED_TRACE(c.shape);
    bios::SetCursorShape(c.shape);
    EXPECT_EQ(bios::CursorShape(), c.shape);
    EXPECT_EQ(bios::CursorVisible(c.shape), c.visible);
  }
}

TEST_F(BiosVideoTest, ScrollUpAndDownMoveOnlyTheRectangle) {
  FillRows();
  bios::ScrollUp(1, 0x01, 1, 0, 19, 79);  // screen rows 2 to 20
  EXPECT_EQ(RowText(1), std::string(80, 'a'));
  EXPECT_EQ(RowText(2), std::string(80, 'c'));
  EXPECT_EQ(RowText(19), std::string(80, 't'));
  EXPECT_EQ(RowText(20), std::string(80, ' '));
  EXPECT_EQ(video::Attr(40, 20), 0x01);
  EXPECT_EQ(RowText(21), std::string(80, 'u'));

  bios::ScrollDown(1, 0x01, 1, 0, 19, 79);
  EXPECT_EQ(RowText(2), std::string(80, ' '));
  EXPECT_EQ(RowText(3), std::string(80, 'c'));
  EXPECT_EQ(RowText(20), std::string(80, 't'));
}

TEST_F(BiosVideoTest, ScrollOfZeroLinesBlanksAndColumnsOutsideStay) {
  FillRows();
  bios::ScrollUp(0, 0x70, 4, 10, 5, 19);
  EXPECT_EQ(RowText(5, 10, 21), "e          e");
  EXPECT_EQ(RowText(6, 10, 21), "f          f");
  EXPECT_EQ(video::Attr(11, 5), 0x70);
  bios::ScrollDown(3, 0x07, 30, 0, 40, 79);  // off the screen: nothing
  EXPECT_EQ(RowText(25), std::string(80, 'y'));
}

}  // namespace
