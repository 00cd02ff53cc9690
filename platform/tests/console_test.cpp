#include "console.h"

#include <gtest/gtest.h>

#include <string>

#include "bios_video.h"
#include "console_testing.h"
#include "headless_backend.h"
#include "video_memory.h"

using testing_support::ExitCodeOf;
using testing_support::RowText;

namespace {

class ConsoleTest : public testing_support::HeadlessConsoleTest {
 protected:
  // Straight into video memory: writing the last cell through the console would scroll.
  static void FillScreen(auto letter_of_row) {
    for (int row = 1; row <= 25; ++row)
      for (int col = 1; col <= 80; ++col) video::Char(col, row) = static_cast<std::uint8_t>(letter_of_row(row));
  }
};

TEST_F(ConsoleTest, WritesWrapAndScrollInsideAWindowThatIsNotTheWholeScreen) {
  FillScreen([](int row) { return 'A' + row - 1; });
  console::Window(11, 5, 20, 7);  // 10 columns, 3 rows
  console::TextColor(14);
  console::TextBackground(1);
  console::Write("0123456789abcdefghijKLMNOPQRSTuvw");
  // Four rows were written into three: the window scrolled once.
  EXPECT_EQ(RowText(5, 11, 20), "abcdefghij");
  EXPECT_EQ(RowText(6, 11, 20), "KLMNOPQRST");
  EXPECT_EQ(RowText(7, 11, 20), "uvw       ");
  EXPECT_EQ(video::Attr(20, 7), 0x1E);  // the entering row is blank in the current attribute
  EXPECT_EQ(console::WhereX(), 4);
  EXPECT_EQ(console::WhereY(), 3);
  // Outside the window nothing moved.
  EXPECT_EQ(RowText(4), std::string(80, 'D'));
  EXPECT_EQ(RowText(5, 1, 10), std::string(10, 'E'));
  EXPECT_EQ(RowText(5, 21, 80), std::string(60, 'E'));
  EXPECT_EQ(RowText(8), std::string(80, 'H'));
}

TEST_F(ConsoleTest, WritingTheLastCellOfTheScreenScrollsAtOnce) {
  console::GotoXY(80, 25);
  console::Write('x');
  EXPECT_EQ(video::Char(80, 24), 'x');
  EXPECT_EQ(console::WhereX(), 1);
  EXPECT_EQ(console::WhereY(), 25);
}

TEST_F(ConsoleTest, ControlCharacters) {
  struct Case {
    const char* name;
    int column, row;
    std::uint8_t byte;
    int want_column, want_row;
  };
  const Case cases[] = {
      {"backspace moves left", 5, 3, 8, 4, 3},
      {"backspace stops at column 1", 1, 3, 8, 1, 3},
      {"line feed keeps the column", 7, 3, 10, 7, 4},
      {"carriage return to column 1", 7, 3, 13, 1, 3},
      {"escape is a glyph", 7, 3, 27, 8, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console::Reset();
    console::GotoXY(c.column, c.row);
    console::Write(c.byte);
    EXPECT_EQ(console::WhereX(), c.want_column);
    EXPECT_EQ(console::WhereY(), c.want_row);
  }
  EXPECT_EQ(video::Char(7, 3), 27);
  console::Write(std::uint8_t{7});
  ASSERT_EQ(console::Headless().Tones().size(), 1u);
  EXPECT_EQ(console::Headless().Tones()[0].hertz, -1);
}

TEST_F(ConsoleTest, ColoursBlinkFromSixteenAndBackground) {
  console::TextBackground(3);
  console::TextColor(16 + 4);
  EXPECT_EQ(console::TextAttr(), 0x80 | 0x30 | 0x04);
  console::TextColor(9);  // a colour below 16 clears blink, keeps the background
  EXPECT_EQ(console::TextAttr(), 0x39);
  console::TextBackground(15);  // only 0-7 exist
  EXPECT_EQ(console::TextAttr(), 0x79);
}

TEST_F(ConsoleTest, PositionsOutsideTheWindowAreIgnored) {
  console::Window(10, 10, 20, 12);
  console::GotoXY(3, 2);
  EXPECT_EQ(console::Cursor().column, 12);
  EXPECT_EQ(console::Cursor().row, 11);
  for (auto [x, y] : {std::pair{0, 1}, {12, 1}, {1, 4}, {1, 0}, {-5, 2}}) console::GotoXY(x, y);
  EXPECT_EQ(console::WhereX(), 3);
  EXPECT_EQ(console::WhereY(), 2);
  console::Window(30, 5, 20, 6);  // inverted: ignored
  console::Window(1, 1, 81, 25);  // off the screen: ignored
  EXPECT_EQ(console::CurrentWindow().left, 10);
}

TEST_F(ConsoleTest, ClearScreenAndClearToEndOfRowUseTheCurrentAttribute) {
  FillScreen([](int) { return '#'; });
  console::Window(5, 5, 15, 10);
  console::TextBackground(4);
  console::GotoXY(4, 2);
  console::ClrEol();
  EXPECT_EQ(RowText(6, 1, 20), "#######        #####");
  EXPECT_EQ(video::Attr(15, 6), 0x47);
  EXPECT_EQ(video::Attr(7, 6), 0x07);
  EXPECT_EQ(console::WhereX(), 4);  // the cursor stays
  console::ClrScr();
  EXPECT_EQ(RowText(5, 4, 16), "#           #");
  EXPECT_EQ(RowText(10, 5, 15), std::string(11, ' '));
  EXPECT_EQ(RowText(11, 5, 15), std::string(11, '#'));
  EXPECT_EQ(console::Cursor().column, 5);
  EXPECT_EQ(console::Cursor().row, 5);
}

TEST_F(ConsoleTest, ReadKeyDeliversExtendedKeysAsZeroThenScanCode) {
  console::PushKey('a');
  console::PushExtendedKey(72);
  EXPECT_TRUE(console::KeyPressed());
  EXPECT_EQ(console::ReadKey(), 'a');
  EXPECT_EQ(console::ReadKey(), 0);
  EXPECT_EQ(console::ReadKey(), 72);
  EXPECT_FALSE(console::KeyPressed());
  EXPECT_THROW(console::ReadKey(), console::KeyQueueDry);
}

TEST_F(ConsoleTest, ReadLineEditing) {
  struct Case {
    const char* name;
    std::string keys;
    std::string want;
  };
  const Case cases[] = {
      {"plain", "hello\r", "hello"},
      {"backspace", "helo\bp\r", "help"},
      {"backspace on empty", "\b\bok\r", "ok"},
      {"escape erases all", "wrong\x1bright\r", "right"},
      {"extended key ignored", std::string("ab\0K", 4) + "c\r", "abc"},
      {"empty", "\r", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console::Reset();
    console::GotoXY(18, 7);
    console::PushKeys(c.keys);
    EXPECT_EQ(console::ReadLine(), c.want);
    EXPECT_EQ(RowText(7, 18, 17 + static_cast<int>(c.want.size()) + 3), c.want + "   ");
    EXPECT_EQ(console::WhereX(), 1);
    EXPECT_EQ(console::WhereY(), 8);
  }
}

TEST_F(ConsoleTest, ReadLineTakes126CharactersAndIgnoresTheRest) {
  std::string typed;
  for (int i = 0; i < 130; ++i) typed.push_back(static_cast<char>('!' + i % 90));
  console::GotoXY(18, 7);
  console::PushKeys(typed + "\r");
  const std::string line = console::ReadLine();
  EXPECT_EQ(line, typed.substr(0, 126));
  // The echo wrapped after column 80 and stops with the 126th character.
  EXPECT_EQ(RowText(8, 1, 63), typed.substr(63, 63));
  EXPECT_EQ(video::Char(64, 8), ' ');
}

TEST_F(ConsoleTest, BackspaceAfterAWrappedEchoErasesOnTheRowAbove) {
  console::GotoXY(79, 7);
  console::PushKeys("abc\b\b\r");
  EXPECT_EQ(console::ReadLine(), "a");
  EXPECT_EQ(RowText(7, 79, 80), "a ");
  EXPECT_EQ(video::Char(1, 8), ' ');
}

TEST_F(ConsoleTest, CtrlBreakEndsAtTheNextOutputWithCaretC) {
  console::GotoXY(5, 10);
  console::SignalBreak();
  const auto code = ExitCodeOf([] { console::Write("never shown"); });
  EXPECT_EQ(code, 255);
  EXPECT_EQ(RowText(10, 5, 8), "^C  ");
  EXPECT_EQ(console::WhereX(), 1);
  EXPECT_EQ(console::WhereY(), 11);
}

TEST_F(ConsoleTest, DelaysRunOnTheVirtualClock) {
  console::Delay(1000);
  console::Delay(8);
  EXPECT_EQ(console::Headless().NowMilliseconds(), 1008u);
  console::Sound(2000);
  console::Delay(75);
  console::NoSound();
  const auto& tones = console::Headless().Tones();
  ASSERT_EQ(tones.size(), 2u);
  EXPECT_EQ(tones[0].hertz, 2000);
  EXPECT_EQ(tones[1].at_ms - tones[0].at_ms, 75u);
}

TEST_F(ConsoleTest, VideoMemoryWritesShowLikeConsoleOutput) {
  video::Char(3, 2) = 'Q';
  video::Attr(3, 2) = 0x1F;
  console::GotoXY(4, 2);
  console::TextAttr();
  console::SetTextAttr(0x1F);
  console::Write('B');
  EXPECT_EQ(RowText(2, 3, 4), "QB");
  EXPECT_EQ(video::Attr(4, 2), video::Attr(3, 2));
}

// No back end is a fault of the program, not a reason to run on the
// virtual clock: every way into the console stops it with a message.
TEST(ConsoleWithoutBackEnd, EndsTheProcessWithAOneLineMessage) {
  const struct {
    const char* name;
    void (*use)();
  } uses[] = {
      {"Write", [] { console::Write('x'); }},
      {"ClrScr", [] { console::ClrScr(); }},
      {"Delay", [] { console::Delay(10); }},
      {"KeyPressed", [] { (void)console::KeyPressed(); }},
      {"ReadKey", [] { (void)console::ReadKey(); }},
      {"Sound", [] { console::Sound(440); }},
      {"Flush", [] { console::Flush(); }},
  };
  console::Reset();
  console::InstallBackend(nullptr);
  for (const auto& u : uses) {
    EXPECT_DEATH(u.use(), "^console: used with no back end installed [^\n]*\n$") << u.name;
  }
}

}  // namespace
