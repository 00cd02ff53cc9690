#include "ansi_emulator.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "ansi_emulator_fixture.h"
#include "console.h"
#include "console_testing.h"
#include "headless_backend.h"
#include "video_memory.h"

namespace {

using testing_support::RowText;

class AnsiEmulatorTest : public ansi_testing::AnsiEmulatorFixture {
 protected:
  static void Feed(std::string_view bytes) {
    for (char c : bytes) AnsiWrite(static_cast<std::uint8_t>(c));
  }

  // Every cell 'x' on blue, so that whatever a clear touches shows.
  static void FillScreen() {
    for (int row = 1; row <= console::kRows; ++row) {
      for (int column = 1; column <= console::kColumns; ++column) {
        video::Char(column, row) = 'x';
        video::Attr(column, row) = 0x1E;
      }
    }
  }

  static bool RowIs(int row, std::uint8_t ch, std::uint8_t attr) {
    for (int column = 1; column <= console::kColumns; ++column) {
      if (video::Char(column, row) != ch || video::Attr(column, row) != attr) return false;
    }
    return true;
  }
};

// ---- cursor moves and LineCount -------------------------------------------

struct CursorCase {
  const char* name;
  int start_column, start_row;
  std::string input;
  int column, row;  // the cursor afterwards
  int line_count;   // LineCount afterwards; it starts at 7
};

const std::vector<CursorCase> kCursorCases = {
    {"EraseDisplayKeepsLineCount", 30, 12, "\x1B[2J", 1, 1, 7},
    {"EraseWithoutParameterDoesNothing", 30, 12, "\x1B[J", 30, 12, 7},
    {"EraseWithOtherParameterDoesNothing", 30, 12, "\x1B[3J", 30, 12, 7},
    {"EraseBelowKeepsCursorSetsLineCount", 30, 12, "\x1B[0J", 30, 12, 12},
    {"EraseAboveKeepsCursorSetsLineCount", 30, 12, "\x1B[1J", 30, 12, 12},
    {"UpZeroDoesNotMove", 10, 10, "\x1B[0A", 10, 10, 7},
    {"UpDefaultsToOne", 10, 10, "\x1B[A", 10, 9, 6},
    {"UpClampsAtRowOneButCountsFully", 10, 3, "\x1B[5A", 10, 1, 2},
    {"DownDefaultsToOne", 10, 10, "\x1B[B", 10, 11, 8},
    {"DownClampsAtRow25ButCountsFully", 10, 20, "\x1B[30B", 10, 25, 37},
    {"DownZeroDoesNotMove", 10, 10, "\x1B[0B", 10, 10, 7},
    {"ForwardZeroDoesNotMove", 10, 3, "\x1B[0C", 10, 3, 7},
    {"ForwardDefaultsToOne", 10, 3, "\x1B[C", 11, 3, 7},
    {"ForwardClampsAtColumn80", 78, 3, "\x1B[5C", 80, 3, 7},
    {"BackDefaultsToOne", 10, 3, "\x1B[D", 9, 3, 7},
    {"BackClampsAtColumn1", 10, 3, "\x1B[99D", 1, 3, 7},
    {"PositionSetsLineCountToRow", 30, 12, "\x1B[5;10H", 10, 5, 5},
    {"PositionWithF", 30, 12, "\x1B[5;10f", 10, 5, 5},
    {"PositionZeroesBecomeOne", 30, 12, "\x1B[0;0H", 1, 1, 1},
    {"PositionWithoutParameters", 30, 12, "\x1B[H", 1, 1, 1},
    {"PositionEmptyRow", 30, 12, "\x1B[;10H", 10, 1, 1},
    {"PositionRowOnly", 30, 12, "\x1B[9H", 1, 9, 9},
    {"PositionBottomRight", 30, 12, "\x1B[25;80H", 80, 25, 25},
    {"PositionExtraParameterIgnored", 30, 12, "\x1B[5;10;7H", 10, 5, 5},
    {"PositionRowOffScreenIgnored", 30, 12, "\x1B[26;1H", 30, 12, 7},
    {"PositionColumnOffScreenIgnored", 30, 12, "\x1B[1;81H", 30, 12, 7},
    {"SaveAndRestore", 30, 12, "\x1B[s\x1B[5;5H\x1B[u", 30, 12, 12},
    {"RestoreOnlyOnce", 30, 12, "\x1B[s\x1B[5;5H\x1B[u\x1B[3;4H\x1B[u", 4, 3, 3},
    {"RestoreWithNothingSaved", 30, 12, "\x1B[u", 30, 12, 7},
    {"CarriageReturnCountsALine", 30, 12, "\r", 1, 12, 8},
    {"LineFeedCountsNothing", 30, 12, "\n", 30, 13, 7},
    {"VerticalTabGoesHome", 30, 12, "\x0B", 1, 1, 7},
    {"FormFeedClearsAndGoesHome", 30, 12, "\x0C", 1, 1, 7},
    {"TabFromColumn3", 3, 12, "\t", 8, 12, 7},
    {"TabFromAStop", 8, 12, "\t", 16, 12, 7},
    {"TabFromColumn1", 1, 12, "\t", 8, 12, 7},
    {"TabFrom71", 71, 12, "\t", 72, 12, 7},
    {"TabFrom72WrapsToNextRow", 72, 12, "\t", 1, 13, 8},
    {"TabFrom75WrapsToNextRow", 75, 12, "\t", 1, 13, 8},
    {"TabFrom80WrapsToNextRow", 80, 12, "\t", 1, 13, 8},
    {"TabOnBottomRowScrolls", 75, 25, "\t", 1, 25, 8},
    {"BackspaceMovesLeft", 5, 3, "\b", 4, 3, 7},
    {"BackspaceAtHomeDoesNothing", 1, 1, "\b", 1, 1, 7},
    {"BackspaceInColumn1GoesToRowAbove", 1, 5, "\b", 80, 4, 7},
    {"TextAdvances", 30, 12, "abc", 33, 12, 7},
    {"TextWrapsAfterColumn80", 79, 12, "abc", 2, 13, 7},
    {"ThreeDigitPositionShownThenHome", 30, 12, "\x1B[123H", 1, 1, 1},
};

class AnsiCursorTest : public AnsiEmulatorTest, public ::testing::WithParamInterface<CursorCase> {};

TEST_P(AnsiCursorTest, MovesTheConsoleCursorAndCountsLines) {
  const CursorCase& c = GetParam();
  console::GotoXY(c.start_column, c.start_row);
  LineCount = 7;
  Feed(c.input);
  EXPECT_EQ(console::WhereX(), c.column);
  EXPECT_EQ(console::WhereY(), c.row);
  EXPECT_EQ(LineCount, c.line_count);
  const console::WindowRect w = console::CurrentWindow();
  EXPECT_EQ(w.left, 1);
  EXPECT_EQ(w.top, 1);
  EXPECT_EQ(w.right, 80);
  EXPECT_EQ(w.bottom, 25);
}

INSTANTIATE_TEST_SUITE_P(Cases, AnsiCursorTest, ::testing::ValuesIn(kCursorCases),
                         [](const ::testing::TestParamInfo<CursorCase>& info) { return info.param.name; });

TEST_F(AnsiEmulatorTest, SplitSequenceGoesOnInTheNextCall) {
  Feed("\x1B[1");
  EXPECT_EQ(Ansi.Pending.View(), "\x1B[1");
  Feed("0;2");
  Feed("0H");
  EXPECT_EQ(console::WhereX(), 20);
  EXPECT_EQ(console::WhereY(), 10);
  EXPECT_TRUE(Ansi.Pending.Empty());
}

// ---- what the erasures clear ------------------------------------------------

TEST_F(AnsiEmulatorTest, EraseDisplayClearsEverythingToBlack) {
  Feed("\x1B[1;44mX");  // the console now draws white on blue
  FillScreen();
  Feed("\x1B[2J");
  for (int row = 1; row <= 25; ++row) EXPECT_TRUE(RowIs(row, ' ', 0x0F)) << "row " << row;
}

TEST_F(AnsiEmulatorTest, EraseBelowClearsWholeRowsFromTheCursorRow) {
  FillScreen();
  console::GotoXY(30, 12);
  Feed("\x1B[0J");
  for (int row = 1; row <= 11; ++row) EXPECT_TRUE(RowIs(row, 'x', 0x1E)) << "row " << row;
  for (int row = 12; row <= 25; ++row) EXPECT_TRUE(RowIs(row, ' ', 0x07)) << "row " << row;
}

TEST_F(AnsiEmulatorTest, EraseAboveClearsWholeRowsUpToTheCursorRow) {
  FillScreen();
  console::GotoXY(30, 12);
  Feed("\x1B[1J");
  for (int row = 1; row <= 12; ++row) EXPECT_TRUE(RowIs(row, ' ', 0x07)) << "row " << row;
  for (int row = 13; row <= 25; ++row) EXPECT_TRUE(RowIs(row, 'x', 0x1E)) << "row " << row;
}

TEST_F(AnsiEmulatorTest, PositionsAfterAPartialEraseAreOnTheWholeScreen) {
  console::GotoXY(30, 12);
  Feed("\x1B[0J\x1B[3;3Hq");
  EXPECT_EQ(video::Char(3, 3), 'q');
  console::GotoXY(30, 12);
  Feed("\x1B[1J\x1B[20;3Hr");
  EXPECT_EQ(video::Char(3, 20), 'r');
}

TEST_F(AnsiEmulatorTest, EraseLineClearsFromTheCursorToBlack) {
  FillScreen();
  console::GotoXY(10, 5);
  Feed("\x1B[44mX\x1B[K");
  EXPECT_EQ(video::Char(9, 5), 'x');
  EXPECT_EQ(video::Char(10, 5), 'X');
  EXPECT_EQ(video::Attr(10, 5), 0x17);
  for (int column = 11; column <= 80; ++column) {
    EXPECT_EQ(video::Char(column, 5), ' ');
    EXPECT_EQ(video::Attr(column, 5), 0x07);
  }
  EXPECT_EQ(console::WhereX(), 11);
  EXPECT_TRUE(RowIs(6, 'x', 0x1E));
}

TEST_F(AnsiEmulatorTest, FormFeedClearsToBlack) {
  Feed("\x1B[44mX");
  FillScreen();
  Feed("\x0C");
  for (int row = 1; row <= 25; ++row) EXPECT_TRUE(RowIs(row, ' ', 0x07)) << "row " << row;
}

TEST_F(AnsiEmulatorTest, LineFeedAtTheBottomScrollsInABlackRow) {
  console::GotoXY(1, 25);
  Feed("\x1B[44mA\n");
  EXPECT_EQ(video::Char(1, 24), 'A');
  EXPECT_EQ(video::Attr(1, 24), 0x17);
  EXPECT_TRUE(RowIs(25, ' ', 0x07));
  EXPECT_EQ(console::WhereX(), 2);
  EXPECT_EQ(console::WhereY(), 25);
}

TEST_F(AnsiEmulatorTest, BackspaceBlanksTheCellItMovesOnto) {
  FillScreen();
  console::GotoXY(5, 3);
  Feed("\b");
  EXPECT_EQ(video::Char(4, 3), ' ');
  EXPECT_EQ(video::Attr(4, 3), 0x07);
  EXPECT_EQ(video::Char(5, 3), 'x');
  EXPECT_EQ(video::Char(3, 3), 'x');
}

TEST_F(AnsiEmulatorTest, BackspaceInColumn1BlanksColumn80OfTheRowAbove) {
  FillScreen();
  console::GotoXY(1, 5);
  Feed("\b");
  EXPECT_EQ(video::Char(80, 4), ' ');
  EXPECT_EQ(video::Char(79, 4), 'x');
  EXPECT_EQ(video::Char(1, 5), 'x');
  EXPECT_TRUE(RowIs(3, 'x', 0x1E));
}

TEST_F(AnsiEmulatorTest, BackspaceAtHomeChangesNoCell) {
  FillScreen();
  Feed("\b");
  for (int row = 1; row <= 25; ++row) EXPECT_TRUE(RowIs(row, 'x', 0x1E)) << "row " << row;
}

TEST_F(AnsiEmulatorTest, TabWritesNoCells) {
  FillScreen();
  console::GotoXY(3, 12);
  Feed("\t");
  EXPECT_TRUE(RowIs(12, 'x', 0x1E));
}

TEST_F(AnsiEmulatorTest, BellSoundsTheSpeakerWithoutDrawing) {
  console::GotoXY(5, 5);
  Feed("\a");
  const auto& tones = console::Headless().Tones();
  ASSERT_EQ(tones.size(), 2u);
  EXPECT_EQ(tones[0].hertz, 2000);
  EXPECT_EQ(tones[1].hertz, 0);
  EXPECT_EQ(tones[1].at_ms - tones[0].at_ms, 75u);
  EXPECT_EQ(console::WhereX(), 5);
  EXPECT_EQ(video::Char(5, 5), ' ');
}

// ---- colours ----------------------------------------------------------------

struct ColourCase {
  const char* name;
  std::string input;  // the letters A, B, ... drawn from column 1 of row 1
  std::vector<std::uint8_t> attrs;  // the attribute of each letter in order
};

const std::vector<ColourCase> kColourCases = {
    {"PlainIsLightGrey", "A", {0x07}},
    {"BoldRed", "\x1B[1;31mA", {0x0C}},
    {"ReverseThenColourSwapsAgain", "\x1B[7mA\x1B[32mB", {0x70, 0x27}},
    {"BoldThenReset", "\x1B[1mA\x1B[0mB", {0x0F, 0x07}},
    {"BlinkSetsBit7", "\x1B[5mA", {0x87}},
    {"AllAtOnce", "\x1B[1;5;34;43mA", {0xE9}},
    {"BackgroundAndForeground", "\x1B[44;31mA", {0x14}},
    {"SgrWithoutParametersResets", "\x1B[44;31mA\x1B[mB", {0x14, 0x07}},
    {"EmptyFirstParameterResets", "\x1B[31mA\x1B[;5mB", {0x04, 0x87}},
    {"OnlySemicolonChangesNothing", "\x1B[31mA\x1B[;mB", {0x04, 0x04}},
    {"UnknownParameterChangesNothing", "\x1B[31mA\x1B[99mB", {0x04, 0x04}},
    {"BoldStaysMergedAfterNewColour", "\x1B[1;31mA\x1B[32mB", {0x0C, 0x0A}},
    {"BoldReverseThenColour", "\x1B[1;7mA\x1B[32mB", {0x70, 0x2F}},
    {"BlinkMergedStaysUntilReset", "\x1B[5mA\x1B[0;33mB", {0x87, 0x06}},
    {"ColourTableOrder", "\x1B[30mA\x1B[31mB\x1B[32mC\x1B[33mD\x1B[34mE\x1B[35mF\x1B[36mG\x1B[37mH",
     {0x00, 0x04, 0x02, 0x06, 0x01, 0x05, 0x03, 0x07}},
    {"BackgroundTableOrder", "\x1B[40mA\x1B[41mB\x1B[42mC\x1B[43mD\x1B[44mE\x1B[45mF\x1B[46mG\x1B[47mH",
     {0x07, 0x47, 0x27, 0x67, 0x17, 0x57, 0x37, 0x77}},
};

class AnsiColourTest : public AnsiEmulatorTest, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(AnsiColourTest, DrawsEachLetterInItsAttribute) {
  const ColourCase& c = GetParam();
  Feed(c.input);
  for (std::size_t i = 0; i < c.attrs.size(); ++i) {
    const int column = static_cast<int>(i) + 1;
    EXPECT_EQ(video::Char(column, 1), 'A' + i) << "letter " << i;
    EXPECT_EQ(video::Attr(column, 1), c.attrs[i]) << "letter " << i;
  }
  EXPECT_EQ(console::WhereX(), static_cast<int>(c.attrs.size()) + 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, AnsiColourTest, ::testing::ValuesIn(kColourCases),
                         [](const ::testing::TestParamInfo<ColourCase>& info) { return info.param.name; });

TEST_F(AnsiEmulatorTest, ColourReachesTheConsoleWithTheNextByteWhateverItIs) {
  Feed("\x1B[36m");
  EXPECT_EQ(console::TextAttr(), 0x07);
  Feed("\r");
  EXPECT_EQ(console::TextAttr(), 0x03);
}

TEST_F(AnsiEmulatorTest, ColoursCarryOverAcrossScreens) {
  Feed("\x1B[1;5;32m\x1B[2J");
  Feed("A");
  EXPECT_EQ(video::Attr(1, 1), 0x8A);
  EXPECT_EQ(Ansi.Fore, 2 | 8 | 16);
}

// ---- broken sequences shown as text ---------------------------------------

struct TextCase {
  const char* name;
  std::string input;
  std::string row1;  // what row 1 shows from column 1
  int column, row;
};

const std::vector<TextCase> kTextCases = {
    {"EscapeThenLetter", "\x1Bx", "\x1Bx", 3, 1},
    {"EscapeEscapeBracket", "\x1B\x1B[1m", "\x1B\x1B[1m", 6, 1},
    {"ThreeDigitSgr", "\x1B[123m", "\x1B[123m", 7, 1},
    {"ThreeDigitSecondParameter", "\x1B[5;123H", "\x1B[123H", 1, 5},
    {"QuestionMark", "\x1B[?7h", "\x1B[?7h", 6, 1},
    {"EqualsSign", "\x1B[=3h", "\x1B[=3h", 6, 1},
    {"UnknownFinal", "\x1B[2L", "\x1B[2L", 5, 1},
    {"EscapeInsideSequenceStartsNothing", "\x1B[5\x1B[2J", "\x1B[5\x1B[2J", 8, 1},
    {"SecondBracket", "\x1B[1[2m", "\x1B[1[2m", 7, 1},
    {"ControlCharacterActsAsItself", "\x1B[12\rZ", "Z[12", 2, 1},
    {"EscapeAtTheVeryEndWaits", "ab\x1B", "ab", 3, 1},
};

class AnsiTextTest : public AnsiEmulatorTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(AnsiTextTest, ShowsTheBrokenSequenceAsText) {
  const TextCase& c = GetParam();
  Feed(c.input);
  EXPECT_EQ(RowText(1, 1, static_cast<int>(c.row1.size())), c.row1);
  EXPECT_EQ(RowText(1, static_cast<int>(c.row1.size()) + 1, 80), std::string(80 - c.row1.size(), ' '));
  EXPECT_EQ(console::WhereX(), c.column);
  EXPECT_EQ(console::WhereY(), c.row);
}

INSTANTIATE_TEST_SUITE_P(Cases, AnsiTextTest, ::testing::ValuesIn(kTextCases),
                         [](const ::testing::TestParamInfo<TextCase>& info) { return info.param.name; });

TEST_F(AnsiEmulatorTest, ThreeDigitSgrChangesNoColour) {
  Feed("\x1B[123mA");
  EXPECT_EQ(video::Attr(1, 1), 0x07);
  EXPECT_EQ(video::Attr(7, 1), 0x07);
  EXPECT_EQ(Ansi.Fore, 7);
}

TEST_F(AnsiEmulatorTest, ThreeDigitParameterAfterBoldIsShownInBold) {
  Feed("\x1B[1;123m");
  EXPECT_EQ(RowText(1, 1, 6), "\x1B[123m");
  for (int column = 1; column <= 6; ++column) EXPECT_EQ(video::Attr(column, 1), 0x0F);
}

TEST_F(AnsiEmulatorTest, ThreeDigitPositionIsShownBeforeGoingHome) {
  console::GotoXY(30, 12);
  Feed("\x1B[123H");
  EXPECT_EQ(RowText(12, 30, 35), "\x1B[123H");
  EXPECT_EQ(console::WhereX(), 1);
  EXPECT_EQ(console::WhereY(), 1);
}

TEST_F(AnsiEmulatorTest, CarriageReturnInsideABrokenSequenceCountsALine) {
  Feed("\x1B[12\r");
  EXPECT_EQ(LineCount, 1);
}

TEST_F(AnsiEmulatorTest, FortyEightParameterCharactersAreStillASequence) {
  std::string seq = "\x1B[";
  for (int i = 0; i < 24; ++i) seq += "1;";
  ASSERT_EQ(seq.size(), 50u);
  Feed(seq);
  EXPECT_EQ(Ansi.Pending.Length(), 50u);
  EXPECT_EQ(console::WhereX(), 1);  // nothing drawn yet
  Feed("mA");
  EXPECT_EQ(video::Char(1, 1), 'A');
  EXPECT_EQ(video::Attr(1, 1), 0x0F);
}

TEST_F(AnsiEmulatorTest, TheFortyNinthParameterCharacterFlushesTheSequenceAsText) {
  std::string seq = "\x1B[";
  for (int i = 0; i < 49; ++i) seq += static_cast<char>('0' + i % 10);
  Feed(seq);
  EXPECT_TRUE(Ansi.Pending.Empty());
  EXPECT_EQ(RowText(1, 1, 51), seq);
  EXPECT_EQ(console::WhereX(), 52);
  // The next byte starts afresh: "m" is a letter, not the end of a sequence.
  Feed("m");
  EXPECT_EQ(video::Char(52, 1), 'm');
  EXPECT_EQ(Ansi.Fore, 7);
}

TEST_F(AnsiEmulatorTest, PendingNeverHoldsMoreThanFiftyCharacters) {
  Feed("\x1B[");
  for (int i = 0; i < 500; ++i) {
    AnsiWrite(i % 3 == 0 ? ';' : '7');
    ASSERT_LE(Ansi.Pending.Length(), 50u) << "after byte " << i;
  }
}

// ---- NextParam and PutString on their own -------------------------------------

struct ParamCase {
  const char* name;
  std::string pending;
  std::vector<int> values;  // what NextParam gives, call after call, ending with -1
  std::string left;         // Pending after the last call
};

const std::vector<ParamCase> kParamCases = {
    {"NoParameters", "\x1B[", {-1}, "\x1B["},
    {"SemicolonsOnly", "\x1B[;;", {-1}, "\x1B[;;"},
    {"EmptyThenFive", "\x1B[;5", {0, 5, -1}, "\x1B["},
    {"TwoNumbers", "\x1B[12;34", {12, 34, -1}, "\x1B["},
    {"EmptyBetween", "\x1B[1;;2", {1, 0, 2, -1}, "\x1B["},
    {"TrailingSemicolon", "\x1B[7;", {7, -1}, "\x1B["},
    {"LeadingZero", "\x1B[05", {5, -1}, "\x1B["},
    {"NinetyNine", "\x1B[99", {99, -1}, "\x1B["},
    {"ThreeDigits", "\x1B[123", {-1}, ""},
    {"ThreeDigitsSecond", "\x1B[4;5678", {4, -1}, ""},
    {"Empty", "", {-1}, ""},
};

class NextParamTest : public AnsiEmulatorTest, public ::testing::WithParamInterface<ParamCase> {};

TEST_P(NextParamTest, TakesParametersOffPending) {
  const ParamCase& c = GetParam();
  Ansi.Pending = c.pending;
  std::vector<int> got;
  for (;;) {
    got.push_back(NextParam('m'));
    if (got.back() == -1 || got.size() > 10) break;
  }
  EXPECT_EQ(got, c.values);
  EXPECT_EQ(Ansi.Pending.View(), c.left);
}

INSTANTIATE_TEST_SUITE_P(Cases, NextParamTest, ::testing::ValuesIn(kParamCases),
                         [](const ::testing::TestParamInfo<ParamCase>& info) { return info.param.name; });

TEST_F(AnsiEmulatorTest, NextParamShowsThreeDigitsWithTheFinal) {
  Ansi.Pending = "\x1B[4;5678;9";
  EXPECT_EQ(NextParam('H'), 4);
  EXPECT_EQ(NextParam('H'), -1);
  EXPECT_EQ(RowText(1, 1, 10), "\x1B[5678;9H ");
  EXPECT_EQ(NextParam('H'), -1);
}

TEST_F(AnsiEmulatorTest, PutStringDrawsEveryByteThroughPutChar) {
  PutString(CountedString<255>(std::string_view("a\x1B\rb", 4)));
  EXPECT_EQ(RowText(1, 1, 2), "b\x1B");
  EXPECT_EQ(LineCount, 1);
  EXPECT_EQ(console::WhereX(), 2);
}

TEST_F(AnsiEmulatorTest, InitRestoresEverythingButLineCount) {
  Feed("\x1B[1;5;7;44m\x1B[s\x1B[3");
  LineCount = 9;
  AnsiInit();
  EXPECT_TRUE(Ansi.Pending.Empty());
  EXPECT_EQ(Ansi.SavedRow, -1);
  EXPECT_EQ(Ansi.SavedCol, -1);
  EXPECT_EQ(Ansi.Fore, 7);
  EXPECT_EQ(Ansi.Back, 0);
  EXPECT_FALSE(Ansi.Bold || Ansi.Blink || Ansi.Reverse || Ansi.AttrChanged);
  EXPECT_EQ(LineCount, 9);
}

}  // namespace
