/*
 * Drives PackMenu with keys from the scripted driver and compares the bytes it sends with bytes
 * rebuilt here from expected window states. A state is a pair: the slot shown in the top row, and
 * the highlighted row from 0 to 5. The menu redraws after a key even when nothing moved, so the
 * first pair is the window drawn on entry and the later ones count the keys. Load must come first,
 * because the expected windows are built from the slots it remembers.
 */
#include "pack_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console_testing.h"
#include "door_console.h"
#include "door_fixture.h"
#include "door_records.h"
#include "headless_backend.h"
#include "pack_list.h"
#include "video_memory.h"

namespace {

using door_testing::DoorTest;
using door_testing::PackRecord;
using door_testing::ScriptedDriver;
using door_testing::WriteWhole;
using testing_support::ExitCodeOf;
using testing_support::RowText;

constexpr const char* kSelected = "\x1B[1;34m";
constexpr const char* kOther = "\x1B[1;37m";

// packs.dat as the editor writes it: one 317-byte record per description.
std::string PacksDat(const std::vector<std::string>& descriptions) {
  // An empty description still gets its record, so a hole keeps its slot number.
  std::string file;
  for (const std::string& d : descriptions) file += PackRecord(d, "packs/" + d + ".zip");
  return file;
}

std::vector<std::string> Numbered(int count) {
  std::vector<std::string> packs;
  for (int i = 0; i < count; ++i) packs.push_back("Pack number " + std::to_string(i));
  return packs;
}

std::string Erase(int screen_row) { return "\x1B[" + std::to_string(screen_row) + ";6H\x1B[K"; }

// What the menu sends to draw its window over these slots.
std::string Window(const std::vector<std::string>& slots, int top, int selected) {
  std::string bytes;
  for (int row = 16; row <= 21; ++row) bytes += Erase(row);
  for (int i = 0; i < 6; ++i) {
    bytes += i == selected ? kSelected : kOther;
    const std::size_t slot = static_cast<std::size_t>(top + i);
    // With top 2, i = 5 is slot 7 on row 21. An empty or missing slot sends its colour string but
    // no text.
    if (slot < slots.size() && !slots[slot].empty()) bytes += Erase(16 + i) + slots[slot];
  }
  return bytes;
}

class PackMenuTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    RemoteMode();
  }
  void Load(const std::vector<std::string>& slots) {
    slots_ = slots;
    WriteWhole("packs.dat", PacksDat(slots));
    LoadPackList();
  }
  // Leaves the menu at the end of the script: Esc with nothing after it.
  void TypeThenLeave(std::string_view keys) {
    // After an Esc the menu waits 100 ms for another key; the gap lets that wait find nothing.
    driver.Type(keys);
    driver.Type("\x1B");
    driver.Gap();
  }
  // Runs the menu; it must end through Esc.
  void Run() {
    // No exit code means PackMenu returned; a lost carrier would give 1. The input check catches a
    // menu that ended before the last key.
    EXPECT_EQ(ExitCodeOf([] { PackMenu(); }), std::nullopt);
    EXPECT_TRUE(driver.InputConsumed());
  }
  std::string Windows(std::initializer_list<std::pair<int, int>> states) {
    std::string bytes;
    for (auto [top, selected] : states) bytes += Window(slots_, top, selected);
    return bytes;
  }
  std::vector<std::string> slots_;
};

TEST_F(PackMenuTest, EmptyListShowsSixErasedRowsAndNothingMoves) {
  Load({});
  TypeThenLeave("PH");
  Run();
  EXPECT_EQ(driver.Sent(), Windows({{0, 0}, {0, 0}, {0, 0}}));
}

// The message sits on row 23, below the window's rows 16 to 21, so the redraw after it does not
// wipe it.
TEST_F(PackMenuTest, EnterOnAnEmptyListCannotFindThePack) {
  Load({});
  TypeThenLeave("\r");
  Run();
  EXPECT_EQ(driver.Sent(), Window({}, 0, 0) + "\x1B[23;25H    Cannot find the pack     " + Window({}, 0, 0));
  EXPECT_EQ(RowText(23, 25, 53), "    Cannot find the pack     ");
}

// Five downs move the highlight to row 5 and two more scroll the top to 2, which puts it on slot 2
// + 5 = 7. The eighth finds slot 8 empty and only redraws.
TEST_F(PackMenuTest, EightPacksScrollAndStopAtTheFirstEmptySlot) {
  Load(Numbered(8));
  TypeThenLeave("PPPPPPPP");
  Run();
  EXPECT_EQ(driver.Sent(), Windows({{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {1, 5}, {2, 5}, {2, 5}}));
  // The local screen: slots 2 to 7 on rows 16 to 21, the last one highlighted.
  EXPECT_EQ(RowText(16, 1, 25), "     Pack number 2       ");
  EXPECT_EQ(RowText(21, 6, 18), "Pack number 7");
  // Attr takes the column first, RowText the row.
  EXPECT_EQ(video::Attr(6, 21), 0x09);
  EXPECT_EQ(video::Attr(6, 20), 0x0F);
}

TEST_F(PackMenuTest, UpAtTheTopRedrawsWithoutMoving) {
  Load(Numbered(8));
  TypeThenLeave("HPPH" "H" "H");
  Run();
  EXPECT_EQ(driver.Sent(), Windows({{0, 0}, {0, 0}, {0, 1}, {0, 2}, {0, 1}, {0, 0}, {0, 0}}));
}

// Eight downs end at {3, 5}. Five ups bring the highlight to row 0, and only then do the last two
// lower the top to 1.
TEST_F(PackMenuTest, ScrollingUpMovesTheWindowTopAtRowZero) {
  Load(Numbered(10));
  TypeThenLeave("PPPPPPPP" "HHHHHHH");
  Run();
  EXPECT_TRUE(driver.Sent().ends_with(Windows({{3, 1}, {3, 0}, {2, 0}, {1, 0}})));
}

// Slot 99 is reached after 5 moves and 94 scrolls; the other 21 downs only redraw. Two equal
// windows at the end show that it had stopped.
TEST_F(PackMenuTest, HundredPacksStopOnSlot99) {
  Load(Numbered(100));
  TypeThenLeave(std::string(120, 'P'));
  Run();
  const std::string last = Window(slots_, 94, 5);
  EXPECT_TRUE(driver.Sent().ends_with(last + last));
  EXPECT_EQ(RowText(21, 6, 19), "Pack number 99");
}

TEST_F(PackMenuTest, FullPackLengthDescriptionFillsColumns6To65) {
  const std::string sixty(60, 'D');
  Load({sixty});
  TypeThenLeave("");
  Run();
  EXPECT_EQ(RowText(16, 6, 65), sixty);
  EXPECT_EQ(RowText(16, 66, 80), std::string(15, ' '));
}

// A move tests the slot it would land on, not the one it leaves, so an empty slot 0 does not block
// the way down.
TEST_F(PackMenuTest, EmptySlotZeroIsHighlightedFirstAndDownMovesOntoSlot1) {
  Load({"", "one", "two", "three"});
  TypeThenLeave("PPPP");
  Run();
  EXPECT_EQ(driver.Sent(), Windows({{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 3}}));
  // Row 16 stays erased but takes the highlight's colour string all the same.
  EXPECT_TRUE(driver.Sent().starts_with(
      "\x1B[16;6H\x1B[K\x1B[17;6H\x1B[K\x1B[18;6H\x1B[K\x1B[19;6H\x1B[K\x1B[20;6H\x1B[K\x1B[21;6H\x1B[K"
      "\x1B[1;34m"
      "\x1B[1;37m\x1B[17;6H\x1B[Kone"
      "\x1B[1;37m\x1B[18;6H\x1B[Ktwo"
      "\x1B[1;37m\x1B[19;6H\x1B[Kthree"
      "\x1B[1;37m"
      "\x1B[1;37m"
      "\x1B[16;6H"));
}

// Slot 2 is empty, so the highlight cannot pass slot 1, yet drawing checks the slots one by one
// and still puts slot 3 on row 19.
TEST_F(PackMenuTest, AHoleEndsTheListForTheCallerButLaterSlotsShow) {
  Load({"zero", "one", "", "three"});
  TypeThenLeave("PPP");
  Run();
  EXPECT_EQ(driver.Sent(), Windows({{0, 0}, {0, 1}, {0, 1}, {0, 1}}));
  EXPECT_EQ(RowText(19, 6, 10), "three");
}

TEST_F(PackMenuTest, EscAloneLeavesAfterWaiting100ms) {
  Load(Numbered(3));
  driver.Type("\x1B");
  driver.Gap();
  Run();
  EXPECT_EQ(driver.Sent(), Window(slots_, 0, 0));
  EXPECT_EQ(console::Headless().NowMilliseconds(), 100u);
  // The caller has everything before the door sleeps.
  const auto& r = driver.Requests();
  // Stops here with fewer than two requests, since size() - 2 would wrap around. 0x03 is the
  // FOSSIL status request.
  ASSERT_GE(r.size(), 2u);
  EXPECT_EQ(r[r.size() - 2].function, ScriptedDriver::kFlushMark);
  EXPECT_EQ(r.back().function, 0x03);
}

// The x arrives inside the wait and is swallowed with the Esc. Run does not fit here, as the P has
// to be left for GetKey.
TEST_F(PackMenuTest, EscWithAKeyWithin100msLeavesAndConsumesIt) {
  Load(Numbered(3));
  driver.Type("\x1Bx");
  driver.Type("P");  // never read: the menu has ended
  EXPECT_EQ(ExitCodeOf([] { PackMenu(); }), std::nullopt);
  EXPECT_EQ(driver.Sent(), Window(slots_, 0, 0));
  EXPECT_FALSE(driver.InputConsumed());
  EXPECT_EQ(GetKey(), 'P');
}

// A three-byte sequence costs one redraw. In the last one the second Esc is the third byte, so it
// takes the Esc from TypeThenLeave to leave.
TEST_F(PackMenuTest, CallerCursorKeysMoveTheHighlight) {
  Load(Numbered(8));
  // ESC [ C and ESC [ ESC do nothing but redraw.
  TypeThenLeave("\x1B[B" "\x1B[B" "\x1B[A" "\x1B[C" "\x1B[\x1B");
  Run();
  EXPECT_EQ(driver.Sent(), Windows({{0, 0}, {0, 1}, {0, 2}, {0, 1}, {0, 1}, {0, 1}}));
}

TEST_F(PackMenuTest, EscBracketWithNothingAfterItDoesNothing) {
  Load(Numbered(8));
  driver.Type("\x1B[");
  for (int i = 0; i < 2 * 20001; ++i) driver.Gap();  // GetKey gives up and returns 0
  TypeThenLeave("P");
  Run();
  EXPECT_EQ(driver.Sent(), Windows({{0, 0}, {0, 0}, {0, 1}}));
}

// 80 and 72 are the scan codes of the down and up arrows, and also the character codes of the P
// and H typed in the remote tests.
TEST_F(PackMenuTest, LocalArrowKeysMoveInLocalMode) {
  LocalMode();
  Load(Numbered(8));
  console::PushExtendedKey(80);
  console::PushExtendedKey(80);
  console::PushExtendedKey(72);
  console::PushKey(27);
  EXPECT_EQ(ExitCodeOf([] { PackMenu(); }), std::nullopt);
  EXPECT_TRUE(driver.Requests().empty());
  EXPECT_EQ(video::Attr(6, 17), 0x09);
  EXPECT_EQ(video::Attr(6, 16), 0x0F);
}

TEST_F(PackMenuTest, TheBackgroundScreenComesFirstAndAKeyTypedDuringItIsTheFirstMenuKey) {
  Load(Numbered(3));
  WriteWhole("pakshow.ans", "\x1B[2J\x1B[1;1HQUORBEX PACKS\r\n" + std::string(500, '.') + "\x1A" "SAUCE00");
  driver.TypeWhenSent("QUORBEX", "P");
  // This window is sent only after the P was handled, so the Esc cannot cut into the background
  // instead.
  driver.TypeWhenSent(Window(slots_, 0, 1), "\x1B");
  Run();
  // The key came after the X was sent: the display stopped after the next character.
  EXPECT_EQ(driver.Sent(), std::string("\x1B[2J\x1B[1;1HQUORBEX ") + Windows({{0, 0}, {0, 1}}));
  EXPECT_EQ(RowText(1, 1, 7), "QUORBEX");
}

// The door exits with 1 instead of returning, so Run does not fit here.
TEST_F(PackMenuTest, CarrierLostWhileWaitingForAKeyEndsTheDoor) {
  Load(Numbered(3));
  driver.DropCarrierWhenIdle(1000);
  EXPECT_EQ(ExitCodeOf([] { PackMenu(); }), 1);
  EXPECT_EQ(driver.Sent(), Window(slots_, 0, 0));
}

}  // namespace
