#include <gtest/gtest.h>

#include <string>

#include "ansi_emulator.h"
#include "console_testing.h"
#include "door_console.h"
#include "door_fixture.h"
#include "file_utils.h"

namespace {

using door_testing::DoorTest;
using door_testing::WriteWhole;
using testing_support::ExitCodeOf;
using testing_support::RowText;

constexpr const char* kPrompt = "-/-Pause-/-\x1B[11D";
constexpr const char* kPromptErase = "           \x1B[A\x1B[11D";

class ShowFileTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    RemoteMode();
  }
  std::string Show(const std::string& content, std::uint8_t press_key = 0, std::uint8_t pause = 0) {
    WriteWhole("shown.ans", content);
    ShowFile("shown.ans", press_key, pause);
    return driver.Sent();
  }
};

TEST_F(ShowFileTest, EndOfFileAndTheEofMark) {
  const struct {
    std::string content;
    std::string sent;
  } cases[] = {
      {"", "\x1A"},                                   // the physical end reads as 0x1A
      {"abc", "abc"},
      {std::string("\x1A") + "abc", std::string("\x1A") + "abc"},  // a first 0x1A is sent
      {std::string("ab\x1A") + "cd", "ab"},             // a later one ends the display
      {std::string("art\r\n\x1A") + "SAUCE00title", "art\r\n"},
      {std::string("\x1A\x1A") + "x", "\x1A"},
  };
  for (const auto& c : cases) {
    driver.ClearRecord();
    EXPECT_EQ(Show(c.content), c.sent);
  }
}

TEST_F(ShowFileTest, EachCharacterIsPrecededByTheKeyTest) {
  Show("ab");
  using R = door_testing::ScriptedDriver::Request;
  EXPECT_EQ(driver.Requests(), (std::vector<R>{{0x03, 0, 0}, {0x01, 'a', 0}, {0x03, 0, 0},
                                               {0x03, 0, 0}, {0x01, 'b', 0}, {0x03, 0, 0}}));
}

std::string Lines(int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

TEST_F(ShowFileTest, PausesAfterThe24thCarriageReturnAndEvery22More) {
  for (int i = 0; i < 4; ++i) driver.TypeWhenSent(kPrompt, " ");
  const std::string sent = Show(Lines(1, 100), 0, 1);
  std::string expected;
  int cr = 0;
  for (char c : Lines(1, 100)) {
    expected.push_back(c);
    if (c == '\r' && (++cr == 24 || cr == 46 || cr == 68 || cr == 90)) {
      expected += kPrompt;
      expected += kPromptErase;
    }
  }
  EXPECT_EQ(sent, expected);
  EXPECT_TRUE(driver.InputConsumed()) << "each pause reads its key";
}

TEST_F(ShowFileTest, ThirtyLinesPauseOnceBeforeTheLineFeed) {
  driver.TypeWhenSent(kPrompt, "x");
  const std::string sent = Show(Lines(1, 30), 0, 1);
  const std::string before = Lines(1, 23) + "line 24\r";
  EXPECT_EQ(sent, before + kPrompt + kPromptErase + "\n" + Lines(25, 30));
  EXPECT_EQ(LineCount, 3 + 6);
}

TEST_F(ShowFileTest, ZeroAndNegativeMultiplesOf25PauseToo) {
  // ESC[A lowers LineCount from 1 to 0.
  driver.TypeWhenSent(kPrompt, "x");
  EXPECT_EQ(Show("\x1B[Az", 0, 1), std::string("\x1B[A") + kPrompt + kPromptErase + "z");
  driver.ClearRecord();
  driver.TypeWhenSent(kPrompt, "x");
  // From 1, up 26 rows gives -25.
  EXPECT_EQ(Show("\x1B[26Az", 0, 1), std::string("\x1B[26A") + kPrompt + kPromptErase + "z");
}

TEST_F(ShowFileTest, NoPauseWithThePauseFlagOff) {
  EXPECT_EQ(Show(Lines(1, 200), 0, 0), Lines(1, 200));
}

TEST_F(ShowFileTest, AWaitingKeyStopsTheDisplayAfterTheCharacterBeingSent) {
  driver.Type("k");
  EXPECT_EQ(Show("hello"), "h");
  EXPECT_FALSE(driver.InputConsumed()) << "the key stays for the next reader";
  EXPECT_EQ(GetKey(), 'k');
}

TEST_F(ShowFileTest, WithPressKeyTheAbortingKeyAnswersThePrompt) {
  driver.TypeWhenSent("hel", "k");
  // The key arrives after "hel"; the next key test stops the display after
  // the character it comes before.
  EXPECT_EQ(Show("hello", 1, 1), "hell" "press a key");
  EXPECT_TRUE(driver.InputConsumed());
}

// Five screen rows of art, each of one letter: a past the first run of
// characters drawn together.
std::string FiveRows() {
  std::string text;
  for (char letter = 'a'; letter <= 'e'; ++letter) text += std::string(80, letter);
  return text;
}

TEST_F(ShowFileTest, WithoutPausesAKeyStopsAfterTheCharacterBeingSentAndTheScreenShowsAllSent) {
  driver.TypeWhenSent(std::string(80, 'a') + std::string(80, 'b') + std::string(80, 'c') + "dddddddddd", "k");
  EXPECT_EQ(Show(FiveRows()), FiveRows().substr(0, 251));
  EXPECT_EQ(RowText(3, 1, 80), std::string(80, 'c'));
  EXPECT_EQ(RowText(4, 1, 12), "ddddddddddd ");
}

TEST_F(ShowFileTest, ALongFileEndsAtItsEofMarkOrItsLastByteWhereverTheyFall) {
  std::string art;
  for (int i = 0; i < 12000; ++i) art += static_cast<char>('0' + i % 43);
  for (const std::size_t mark : {std::size_t{1}, std::size_t{255}, std::size_t{256}, std::size_t{4095},
                                 std::size_t{4096}, std::size_t{4097}, std::size_t{9000}}) {
    std::string marked = art;
    marked[mark] = '\x1A';
    driver.ClearRecord();
    EXPECT_EQ(Show(marked), art.substr(0, mark)) << "the mark at " << mark;
  }
  driver.ClearRecord();
  EXPECT_EQ(Show(art), art);
}

TEST_F(ShowFileTest, WithoutPausesACarrierLostEndsTheDoorWithEverythingSentOnTheScreen) {
  driver.DropCarrierAfterSending(300);
  EXPECT_EQ(ExitCodeOf([&] { Show(FiveRows()); }), 1);
  EXPECT_EQ(driver.Sent(), FiveRows().substr(0, 300));
  EXPECT_EQ(RowText(4, 1, 80), std::string(60, 'd') + std::string(20, ' '));
  EXPECT_EQ(RowText(5, 1, 80), std::string(80, ' '));
  EXPECT_EQ(driver.Requests().back(), (door_testing::ScriptedDriver::Request{0x03, 0, 0}));
}

TEST_F(ShowFileTest, ALocalKeyDoesNotStopTheDisplayOfACaller) {
  console::PushKey('l');
  EXPECT_EQ(Show("hello"), "hello");
}

TEST_F(ShowFileTest, AMissingFileShowsOnlyThePressKeyPrompt) {
  ShowFile("missing.ans", 0, 1);
  EXPECT_EQ(driver.Sent(), "");
  driver.Type("q");
  ShowFile("missing.ans", 1, 1);
  EXPECT_EQ(driver.Sent(), "press a key");
  EXPECT_TRUE(driver.InputConsumed());
  ShowFile("", 0, 0);
  EXPECT_EQ(driver.Sent(), "press a key");
}

TEST_F(ShowFileTest, PressKeyWaitsForTheCaller) {
  driver.TypeWhenSent("press a key", "z");
  EXPECT_EQ(Show("ok", 1, 0), "okpress a key");
  EXPECT_TRUE(driver.InputConsumed());
}

TEST_F(ShowFileTest, CarrierLostWhileWaitingEndsTheDoor) {
  driver.DropCarrierWhenIdle(5);
  EXPECT_EQ(ExitCodeOf([&] { Show(Lines(1, 30), 0, 1); }), 1);
  EXPECT_TRUE(driver.Sent().ends_with(kPrompt)) << "lost while the pause waits";
}

TEST_F(ShowFileTest, CarrierLostAtPressAKeyEndsTheDoor) {
  driver.DropCarrierWhenIdle(5);
  EXPECT_EQ(ExitCodeOf([&] { Show("x", 1, 0); }), 1);
  EXPECT_EQ(driver.Sent(), "xpress a key");
}

TEST_F(ShowFileTest, LocalModeShowsTheFileOnTheScreen) {
  LocalMode();
  WriteWhole("local.ans", "AB");
  console::PushKey('a');  // stops the display after its first character, then answers the prompt
  ShowFile("local.ans", 1, 1);
  EXPECT_TRUE(driver.Requests().empty());
  EXPECT_EQ(RowText(1, 1, 13), "Apress a key ");
  EXPECT_FALSE(console::KeyPressed());
}

TEST(NumberTextTest, DecimalWithoutPadding) {
  const struct {
    std::int32_t value;
    const char* text;
  } cases[] = {{16, "16"}, {-5, "-5"}, {0, "0"}, {21, "21"}, {2147483647, "2147483647"}, {-2147483647 - 1, "-2147483648"}};
  for (const auto& c : cases) EXPECT_EQ(NumberText(c.value), c.text);
}

class DeleteIfExistsTest : public DoorTest {};

TEST_F(DeleteIfExistsTest, DeletesOnlyWhatItCanOpenForWriting) {
  WriteWhole("plain.ans", "x");
  WriteWhole("readonly.ans", "x");
  ::chmod("readonly.ans", 0444);
  DeleteIfExists("plain.ans");
  DeleteIfExists("readonly.ans");
  DeleteIfExists("missing.ans");
  DeleteIfExists("temp");
  EXPECT_FALSE(door_testing::fs::exists("plain.ans"));
  EXPECT_TRUE(door_testing::fs::exists("readonly.ans"));
  EXPECT_TRUE(door_testing::fs::is_directory("temp"));
}

}  // namespace
