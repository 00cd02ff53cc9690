#include "csi.h"

#include <gtest/gtest.h>

#include <string>

#include "counted_string.h"

namespace {

TEST(Csi, EachHelperWritesItsSequence) {
  struct Case {
    csi::Sequence sequence;
    std::string_view bytes;
  };
  const Case cases[] = {
      {csi::CursorPosition(16, 6), "\x1B[16;6H"},
      {csi::CursorPosition(1, 80), "\x1B[1;80H"},
      {csi::CursorHome(), "\x1B[H"},
      {csi::CursorUp(), "\x1B[A"},
      {csi::CursorUp(3), "\x1B[3A"},
      {csi::CursorForward(19), "\x1B[19C"},
      {csi::CursorBack(11), "\x1B[11D"},
      {csi::EraseLine(), "\x1B[K"},
      {csi::EraseScreen(), "\x1B[2J"},
      {csi::SaveCursor(), "\x1B[s"},
      {csi::RestoreCursor(), "\x1B[u"},
      {csi::Sgr({0}), "\x1B[0m"},
      {csi::Sgr({1, 34}), "\x1B[1;34m"},
      {csi::Sgr({}), "\x1B[m"},
      {csi::ShowCursor(), "\x1B[?25h"},
      {csi::HideCursor(), "\x1B[?25l"},
      {csi::Sequence({0, 10, 2147483647, -4}, 'x'), "\x1B[0;10;2147483647;0x"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.sequence.View(), c.bytes);
}

TEST(Csi, ParametersAddedOneByOneAreSeparatedLikeAList) {
  struct Case {
    bool reset, bold, blink;
    std::string_view bytes;
  };
  const Case cases[] = {
      {true, true, true, "\x1B[0;1;5m"},
      {false, true, false, "\x1B[1m"},
      {false, false, true, "\x1B[5m"},
      {false, false, false, "\x1B[m"},
  };
  for (const Case& c : cases) {
    csi::Sequence sgr;
    if (c.reset) sgr.Parameter(0);
    if (c.bold) sgr.Parameter(1);
    if (c.blink) sgr.Parameter(5);
    EXPECT_EQ(sgr.Final('m').View(), c.bytes);
  }
  EXPECT_EQ(csi::Sequence("?").Parameter(25).Final('h').View(), csi::ShowCursor().View());
}

TEST(Csi, SequencesAreBuiltAtCompileTime) {
  constexpr csi::Sequence kColour = csi::Sgr({1, 37});
  static_assert(kColour.View() == "\x1B[1;37m");
}

TEST(Csi, AppendsWholeToAStdStringAndToACountedString) {
  std::string wide = "a";
  wide += csi::CursorPosition(2, 3);
  wide += csi::EraseLine();
  EXPECT_EQ(wide, "a\x1B[2;3H\x1B[K");

  String255 counted = "a";
  counted += csi::CursorPosition(2, 3);
  counted += csi::EraseLine();
  EXPECT_EQ(counted.View(), "a\x1B[2;3H\x1B[K");

  CountedString<6> short_text = "ab";
  short_text += csi::CursorPosition(2, 3);
  EXPECT_EQ(short_text.View(), "ab\x1B[2;") << "cut at the capacity like any text";
}

TEST(Csi, TheLongestColourSequenceFits) {
  const csi::Sequence both = csi::Sgr({0, 38, 2, 255, 255, 255, 48, 2, 255, 255, 255, 5});
  EXPECT_EQ(both.View(), "\x1B[0;38;2;255;255;255;48;2;255;255;255;5m");
}

TEST(Csi, ASequenceLongerThanItsCapacityIsCut) {
  const csi::Sequence many = csi::Sgr({1111111111, 1111111111, 1111111111, 1111111111, 1111111111});
  EXPECT_EQ(many.View().size(), csi::Sequence::kCapacity);
  EXPECT_EQ(many.View().substr(0, 13), "\x1B[1111111111;");
}

}  // namespace
