#include "line_editor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bios_video.h"
#include "console.h"
#include "console_testing.h"
#include "editor_test_support.h"
#include "headless_backend.h"
#include "video_memory.h"

using packedit::EditLine;
using testing_support::RowText;

namespace {

// A key of a script: a byte, or an extended key (0 and then its scan code).
struct Key {
  std::uint8_t byte;
  bool extended = false;
};
Key Ext(std::uint8_t scan) { return Key{scan, true}; }
constexpr std::uint8_t kCr = 13;
constexpr std::uint8_t kEsc = 27;
constexpr std::uint8_t kTab = 9;
constexpr std::uint8_t kUp = 72;
constexpr std::uint8_t kLeft = 75;
constexpr std::uint8_t kRight = 77;

std::vector<Key> Typed(const std::string& text) {
  std::vector<Key> keys;
  for (char c : text) keys.push_back(Key{static_cast<std::uint8_t>(c)});
  return keys;
}

void Push(const std::vector<Key>& keys) {
  for (const Key& k : keys) {
    if (k.extended) {
      console::PushExtendedKey(k.byte);
    } else {
      console::PushKey(k.byte);
    }
  }
}

class EditLineTest : public testing_support::HeadlessConsoleTest {
 protected:
  // Row `row` filled with dots, so that every cell the editor writes shows.
  static void FillRow(int row) {
    for (int column = 1; column <= 80; ++column) video::Char(column, row) = '.';
  }
};

TEST_F(EditLineTest, FirstKeyRuleLimitsAndIgnoredKeys) {
  const std::string sixty(60, 'd');
  const std::string hundred_chars = std::string(50, 'p') + std::string(50, 'q');
  struct Case {
    const char* name;
    std::string old_value;
    std::uint8_t limit;
    std::vector<Key> keys;
    std::string want;
    std::string want_cells;  // columns 5 on, as far as given; column 4 must keep its dot
    int want_cursor_column;
  };
  const std::vector<Case> cases = {
      {"Enter first keeps the old value on the screen", "HELLO", 60, Typed("\r"), "HELLO", "HELLO.", 10},
      {"Enter first on an empty value", "", 60, Typed("\r"), "", ".", 5},
      {"a printable key replaces and wipes the old cells", "HELLO", 60, Typed("XY\r"), "XY", "XY   .", 7},
      {"Backspace first trims the last character", "HELLO", 60, Typed("\bZ\r"), "HELLZ", "HELLZ.", 10},
      {"Backspace on an empty old value erases nothing", "", 60, Typed("\bX\r"), "X", "X.", 6},
      {"Backspace past the start changes nothing", "AB", 60, Typed("\b\b\b\bX\r"), "X", "X .", 6},
      {"keys before the first accepted one are ignored",
       "HELLO",
       60,
       std::vector<Key>{{kEsc}, {kTab}, Ext(kUp), {255}, {1}, {127}, Ext(kLeft), {kCr}},
       // 127 is printable here: it is the first accepted key and replaces the old value
       "\x7F",
       "\x7F    .",
       6},
      {"extended keys and control bytes before the first key leave the old value",
       "HELLO",
       60,
       std::vector<Key>{{kEsc}, {kTab}, Ext(kUp), Ext(kRight), {255}, {0x1F}, {kCr}},
       "HELLO",
       "HELLO.",
       10},
      {"keys after the first accepted one are ignored",
       "HELLO",
       60,
       std::vector<Key>{{'C'}, {kEsc}, {kTab}, Ext(kUp), Ext(kLeft), {255}, {'D'}, {kCr}},
       "CD",
       "CD   .",
       7},
      {"limit 60: the 61st key is dropped", "", 60, Typed(std::string(61, 'a') + "\r"), std::string(60, 'a'),
       std::string(60, 'a') + ".", 65},
      {"limit 60 counts from the replacing key", sixty, 60, Typed("X" + std::string(60, 'y') + "\r"),
       "X" + std::string(59, 'y'), "X" + std::string(59, 'y') + ".", 65},
      {"after the limit Backspace makes room again", "", 60,
       Typed(std::string(61, 'a') + "\bbc\r"), std::string(59, 'a') + "b", std::string(59, 'a') + "b.", 65},
      {"limit 255: the 256th key is dropped", "", 255, Typed(std::string(256, 'a') + "\r"),
       std::string(255, 'a'), std::string(75, 'a'), 80},
      {"characters 128 to 254 are typed like any other", "", 60, Typed("\x80\xB3\xC9\xFE\r"), "\x80\xB3\xC9\xFE",
       "\x80\xB3\xC9\xFE.", 9},
      {"Backspace first on a long value trims it", hundred_chars, 255, Typed("\b\r"),
       hundred_chars.substr(0, 99), hundred_chars.substr(24, 75), 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console::Reset();
    FillRow(22);
    Push(c.keys);
    console::GotoXY(5, 22);
    const String255 got = EditLine(String255(c.old_value), c.limit);
    EXPECT_EQ(got.Str(), c.want);
    EXPECT_EQ(RowText(22, 4, 4 + static_cast<int>(c.want_cells.size())), "." + c.want_cells);
    EXPECT_EQ(console::WhereX(), c.want_cursor_column);
    EXPECT_EQ(console::WhereY(), 22);
    EXPECT_EQ(RowText(23), std::string(80, ' '));  // the field never wraps onto the next row
    EXPECT_EQ(bios::CursorShape(), 0x1400);
  }
}

TEST_F(EditLineTest, WritesInTheColourInEffect) {
  FillRow(22);
  console::TextColor(9);
  console::PushKeys("AB\r");
  console::GotoXY(5, 22);
  EditLine(String255("HELLO"), 60);
  EXPECT_EQ(RowText(22, 5, 9), "AB   ");
  for (int column = 5; column <= 9; ++column) EXPECT_EQ(video::Attr(column, 22), 0x09) << column;
  EXPECT_EQ(video::Attr(10, 22), 0x07);
}

TEST_F(EditLineTest, CursorIsShownWhileEditingAndHiddenAfterwards) {
  packedit_testing::ScriptedKeyboard keys;
  keys.Type("\x1B" "ab\b\r");
  console::InstallBackend(&keys);
  bios::SetCursorShape(0x0D0E);
  console::GotoXY(5, 22);
  const String255 got = EditLine(String255("old"), 60);
  console::InstallBackend(nullptr);
  EXPECT_EQ(got.Str(), "a");
  ASSERT_EQ(keys.waits.size(), 5u);
  for (const packedit_testing::Screen& s : keys.waits) EXPECT_EQ(s.cursor.shape, 0x0607);
  EXPECT_EQ(bios::CursorShape(), 0x1400);
  EXPECT_FALSE(bios::CursorVisible(bios::CursorShape()));
}

TEST_F(EditLineTest, ReadKeyCodeGivesExtendedKeysAsZeroAndScanCode) {
  console::PushKey('a');
  console::PushExtendedKey(68);
  console::PushKey(0xFF);
  const packedit::KeyCode a = packedit::ReadKeyCode();
  const packedit::KeyCode f10 = packedit::ReadKeyCode();
  const packedit::KeyCode ff = packedit::ReadKeyCode();
  EXPECT_EQ(a.key, 'a');
  EXPECT_EQ(a.scan, 0);
  EXPECT_EQ(f10.key, 0);
  EXPECT_EQ(f10.scan, 68);
  EXPECT_EQ(ff.key, 0xFF);
  EXPECT_EQ(ff.scan, 0);
}

// A value longer than the room from its column to the row's end: the field
// shows the value's end in columns 5 to 79, with the cursor in column 80.
class EditLineLongValueTest : public EditLineTest {
 protected:
  static std::string Alphabet(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('A' + i % 26));
    return s;
  }
};

TEST_F(EditLineLongValueTest, TypingScrollsSidewaysAndBackspaceScrollsBack) {
  FillRow(22);
  const std::string text = Alphabet(77);
  console::GotoXY(5, 22);
  // Step by step: 74 keys fit with room to spare, the 75th fills the field.
  for (char c : text) console::PushKey(static_cast<std::uint8_t>(c));
  console::PushKeys("\b\b\b\r");
  const String255 got = EditLine(String255(), 255);
  EXPECT_EQ(got.Str(), text.substr(0, 74));
  EXPECT_EQ(RowText(22, 5, 78), text.substr(0, 74));
  EXPECT_EQ(RowText(22, 79, 80), " .");  // column 80 is never written
  EXPECT_EQ(console::WhereX(), 79);
  EXPECT_EQ(RowText(23), std::string(80, ' '));
}

TEST_F(EditLineLongValueTest, EachKeyShowsTheEndOfTheValue) {
  const std::string text = Alphabet(80);
  struct Step {
    std::size_t typed;  // keys typed so far
    std::string cells;  // columns 5 to 79
    int cursor;
  };
  const Step steps[] = {
      {74, text.substr(0, 74) + ".", 79},
      {75, text.substr(0, 75), 80},
      {76, text.substr(1, 75), 80},
      {80, text.substr(5, 75), 80},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.typed);
    console::Reset();
    FillRow(22);
    console::PushKeys(text.substr(0, s.typed));
    console::PushKey(0xFF);  // an ignored key, read after the last typed one
    console::GotoXY(5, 22);
    // The script runs dry at the next key: the screen is looked at mid-edit.
    EXPECT_THROW(EditLine(String255(), 255), console::KeyQueueDry);
    EXPECT_EQ(RowText(22, 5, 79), s.cells);
    EXPECT_EQ(video::Char(80, 22), '.');
    EXPECT_EQ(console::WhereX(), s.cursor);
    EXPECT_EQ(console::WhereY(), 22);
  }
}

TEST_F(EditLineLongValueTest, ALongOldValueShowsItsEndAndIsWipedByTheFirstKey) {
  const std::string old_value = Alphabet(200);
  FillRow(22);
  console::GotoXY(5, 22);
  console::PushKey(0xFF);
  EXPECT_THROW(EditLine(String255(old_value), 255), console::KeyQueueDry);
  EXPECT_EQ(RowText(22, 5, 79), old_value.substr(125));
  EXPECT_EQ(console::WhereX(), 80);

  console::Reset();
  FillRow(22);
  console::GotoXY(5, 22);
  console::PushKeys("x\r");
  EXPECT_EQ(EditLine(String255(old_value), 255).Str(), "x");
  EXPECT_EQ(RowText(22, 4, 80), ".x" + std::string(74, ' ') + ".");
  EXPECT_EQ(console::WhereX(), 6);
}

TEST_F(EditLineLongValueTest, OnTheBottomRowTheScreenNeverScrolls) {
  for (int row = 1; row <= 25; ++row) FillRow(row);
  console::GotoXY(5, 25);
  console::PushKeys(Alphabet(255) + "\b\r");
  const String255 got = EditLine(String255("old"), 255);
  EXPECT_EQ(got.Str(), Alphabet(254));
  EXPECT_EQ(RowText(25, 1, 4), "....");
  EXPECT_EQ(RowText(25, 5, 79), Alphabet(254).substr(254 - 75));
  EXPECT_EQ(video::Char(80, 25), '.');
  for (int row = 1; row <= 24; ++row) EXPECT_EQ(RowText(row), std::string(80, '.')) << row;
  EXPECT_EQ(console::WhereY(), 25);
}

}  // namespace
