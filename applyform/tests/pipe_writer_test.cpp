#include "pipe_writer.h"

#include <gtest/gtest.h>

#include "applyform_testing.h"
#include "console.h"
#include "video_memory.h"

namespace {

using applyform_testing::ApplyformTest;
using applyform_testing::RecordingBackend;
using applyform_testing::RowAttrs;
using applyform_testing::RowText;

class PipeWriterTest : public ApplyformTest {};

TEST_F(PipeWriterTest, CodesChangeOnlyTheirOwnPartOfTheAttribute) {
  struct Case {
    const char* name;
    std::uint8_t start_attr;
    const char* text;
    const char* shown;  // row 1 from column 1
    std::uint8_t attr_of_last;  // of the last character shown
    std::uint8_t attr_after;
  };
  const Case cases[] = {
      {"plain text", 0x07, "ab", "ab", 0x07, 0x07},
      {"foreground", 0x07, "|14x", "x", 0x0E, 0x0E},
      {"foreground 1 and 15", 0x07, "|01a|15b", "ab", 0x0F, 0x0F},
      {"background then foreground", 0x07, "|26|14x", "x", 0x6E, 0x6E},
      {"foreground then background", 0x07, "|14|26x", "x", 0x6E, 0x6E},
      {"background 0 and 7", 0x17, "|27a|20b", "ab", 0x07, 0x07},
      {"a foreground clears blink", 0x87, "|03x", "x", 0x03, 0x03},
      {"a background keeps blink", 0x87, "|23x", "x", 0xB7, 0xB7},
      {"00 is no code", 0x07, "|00x", "x", 0x07, 0x07},
      {"16 is no code", 0x07, "|16x", "x", 0x07, 0x07},
      {"19 is no code", 0x07, "|19x", "x", 0x07, 0x07},
      {"28 is no code", 0x07, "|28x", "x", 0x07, 0x07},
      {"99 is no code", 0x07, "|99x", "x", 0x07, 0x07},
      {"one digit is no code", 0x07, "|1 x", "x", 0x07, 0x07},
      {"letters fold only for letters", 0x07, "|1ax", "x", 0x07, 0x07},
      {"a trailing bar writes nothing", 0x07, "ab|", "ab", 0x07, 0x07},
      {"a bar and one character write nothing", 0x07, "ab|1", "ab", 0x07, 0x07},
      {"a second bar is a code's first character", 0x07, "a||b", "a", 0x07, 0x07},
      {"bars and digits are consumed three at a time", 0x07, "|||14x", "14x", 0x07, 0x07},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console::Reset();
    console::SetTextAttr(c.start_attr);
    WritePiped(c.text);
    const int shown = static_cast<int>(std::string_view(c.shown).size());
    EXPECT_EQ(RowText(1, 1, shown + 1), std::string(c.shown) + " ");
    EXPECT_EQ(video::Attr(shown, 1), c.attr_of_last);
    EXPECT_EQ(console::TextAttr(), c.attr_after);
    EXPECT_EQ(console::WhereX(), shown + 1);
    EXPECT_EQ(console::WhereY(), 1);
    EXPECT_EQ(console::Headless().NowMilliseconds(), 0u);
  }
}

TEST_F(PipeWriterTest, AnEmptyTextWritesNothing) {
  WritePiped("");
  EXPECT_EQ(RowText(1), std::string(80, ' '));
  EXPECT_EQ(console::WhereX(), 1);
}

TEST_F(PipeWriterTest, NewLineInEitherCase) {
  for (const char* text : {"ab|CRcd", "ab|crcd", "ab|cRcd"}) {
    SCOPED_TRACE(text);
    console::Reset();
    console::GotoXY(5, 3);
    WritePiped(text);
    EXPECT_EQ(RowText(3, 5, 6), "ab");
    EXPECT_EQ(RowText(4, 1, 3), "cd ");
    EXPECT_EQ(console::WhereX(), 3);
    EXPECT_EQ(console::WhereY(), 4);
  }
}

TEST_F(PipeWriterTest, NewLineOnTheBottomRowScrollsTheWholeScreen) {
  video::Char(1, 1) = 'X';  // as if stored-screen art were there
  video::Char(1, 2) = 'Y';
  console::GotoXY(1, 25);
  WritePiped("q|CRz");
  EXPECT_EQ(video::Char(1, 1), 'Y');
  EXPECT_EQ(video::Char(1, 24), 'q');
  EXPECT_EQ(video::Char(1, 25), 'z');
  EXPECT_EQ(console::WhereY(), 25);
}

TEST_F(PipeWriterTest, WaitsShowWhatCameBeforeThem) {
  RecordingBackend& recorder = Record();
  WritePiped("a|D1b|d2c|D3d|d4e|D5f|D0g");
  EXPECT_EQ(RowText(1, 1, 8), "abcdefg ");
  ASSERT_EQ(recorder.waits.size(), 4u);
  const int want_ms[] = {50, 90, 130, 170};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(recorder.waits[i].milliseconds, want_ms[i]);
    EXPECT_EQ(recorder.waits[i].column, 2 + i) << "the letters before the wait are out";
    EXPECT_EQ(recorder.waits[i].row, 1);
  }
  EXPECT_EQ(recorder.NowMilliseconds(), 440u);
}

TEST_F(PipeWriterTest, CharactersThatLookLikeCodesOutsideAPipeAreText) {
  console::SetTextAttr(0x07);
  WritePiped("CR 14 D1 |");
  EXPECT_EQ(RowText(1, 1, 9), "CR 14 D1 ");
  EXPECT_EQ(RowAttrs(1, 1, 9), std::vector<std::uint8_t>(9, 0x07));
}

}  // namespace
