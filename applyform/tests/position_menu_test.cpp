#include "position_menu.h"

#include <gtest/gtest.h>

#include <string>

#include "applyform_testing.h"
#include "bios_video.h"
#include "console.h"
#include "palette_fader.h"
#include "vga_dac.h"
#include "video_memory.h"

namespace {

using namespace std::string_literals;
using applyform_testing::ApplyformTest;
using applyform_testing::RowAttrs;
using applyform_testing::RowText;
using applyform_testing::RunApplyformWithKeys;

// The six cells of row 16 as the menu lays them out.
struct Cell {
  const char* label;
  int first, last;
};
const Cell kCells[kMenuEntries] = {
    {"Modding Position", 8, 25}, {"Artist", 26, 33}, {"Coder", 34, 40},
    {"Distro Site", 41, 53},     {"Information", 54, 66}, {"Exit", 67, 72},
};

std::string ExpectedBarCharacters() {
  std::string text;
  for (const Cell& cell : kCells) text += " "s + cell.label + " ";
  return text;
}

std::vector<std::uint8_t> ExpectedBarAttrs(int highlighted) {
  std::vector<std::uint8_t> attrs;
  for (int i = 0; i < kMenuEntries; ++i)
    for (int col = kCells[i].first; col <= kCells[i].last; ++col) attrs.push_back(i + 1 == highlighted ? 0x6E : 0x06);
  return attrs;
}

void ExpectBarShows(int highlighted) {
  EXPECT_EQ(RowText(16, 8, 72), ExpectedBarCharacters());
  EXPECT_EQ(RowAttrs(16, 8, 72), ExpectedBarAttrs(highlighted));
  EXPECT_EQ(CurrentMenuState().highlighted, highlighted);
}

std::string Padded(const std::string& text) { return text + std::string(80 - text.size(), ' '); }

class PositionMenuTest : public ApplyformTest {};

TEST_F(PositionMenuTest, EveryBarTextDrawsTheRowWithItsEntryHighlighted) {
  for (int highlighted = 1; highlighted <= kMenuEntries; ++highlighted) {
    SCOPED_TRACE(highlighted);
    console::Reset();
    ResetApplyform();
    // Any key for the title, then "M" as often as it takes.
    const auto end = RunApplyformWithKeys(std::string("x").append(highlighted - 1, 'M'));
    ASSERT_FALSE(end.exited);
    ExpectBarShows(highlighted);
    EXPECT_EQ(RowText(16, 1, 7), std::string(7, ' '));
    EXPECT_EQ(RowText(16, 73, 80), std::string(8, ' ')) << "the bar ends at column 72";
    EXPECT_EQ(console::TextAttr(), 0x06) << "foreground 6 on background 0 after every bar text";
    EXPECT_EQ(console::WhereX(), 73);
    EXPECT_EQ(console::WhereY(), 16);
  }
}

TEST_F(PositionMenuTest, KeysMoveTheHighlightAndWrapAtBothEnds) {
  const std::string right = "\0M"s, left = "\0K"s;
  struct Case {
    const char* name;
    std::string keys;  // after the title's key
    int highlighted;
    std::uint8_t last_key;
  };
  const Case cases[] = {
      {"the menu opens on entry 1", "", 1, 'x'},
      {"M moves right", "M", 2, 'M'},
      {"M on Exit wraps to Modding Position", "MMMMMM", 1, 'M'},
      {"K on Modding Position wraps to Exit", "K", 6, 'K'},
      {"K moves left", "KK", 5, 'K'},
      {"lower-case m and k do nothing", "mkmk", 1, 'k'},
      {"other keys do nothing", "MZ \x1B", 2, 0x1B},
      {"an arrow's first byte redraws without moving", "M\0"s, 2, 0},
      {"the Right arrow moves with its scan code", right, 2, 'M'},
      {"the Left arrow moves with its scan code", left, 6, 'K'},
      {"Right on Exit gives Modding Position", "K" + right, 1, 'M'},
      {"Left on Modding Position gives Exit", "MK" + left, 6, 'K'},
      {"three rights and a left", right + right + right + left, 3, 'K'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console::Reset();
    ResetApplyform();
    ASSERT_FALSE(RunApplyformWithKeys("x" + c.keys).exited);
    ExpectBarShows(c.highlighted);
    EXPECT_EQ(CurrentMenuState().last_key, c.last_key);
    EXPECT_EQ(CurrentMenuState().chosen, Position::kNone);
  }
}

TEST_F(PositionMenuTest, AnArrowAtTheTitleLeavesItsScanCodeForTheMenu) {
  // The title's key wait takes the 0; the menu's first pass still shows
  // Modding Position, and the scan code moves it on the next.
  ASSERT_FALSE(RunApplyformWithKeys("\0"s).exited);
  ExpectBarShows(1);
  console::Reset();
  ResetApplyform();
  ASSERT_FALSE(RunApplyformWithKeys("\0M"s).exited);
  ExpectBarShows(2);
}

TEST_F(PositionMenuTest, TitleLineStartsBelowTheStartRowAndWaitsASecond) {
  console::GotoXY(30, 3);
  ASSERT_FALSE(RunApplyformWithKeys("").exited);  // waits for the title's key
  const std::string line = "qUORbEX AppLiCaTioN - Coded By: Zyphrax .qUORBEX.mAZEFiRE.sKORN.lUMENA";
  EXPECT_EQ(RowText(4, 1, static_cast<int>(line.size()) + 1), line + " ");
  EXPECT_EQ(RowText(3), std::string(80, ' '));
  // Colours: the words in 7, the dash and colons in 15, the handle and the dots in 15.
  EXPECT_EQ(video::Attr(1, 4), 0x07);
  EXPECT_EQ(video::Attr(21, 4), 0x0F);  // "-"
  EXPECT_EQ(video::Attr(23, 4), 0x07);  // "Coded"
  EXPECT_EQ(video::Attr(31, 4), 0x0F);  // ":"
  EXPECT_EQ(RowAttrs(4, 33, 40), std::vector<std::uint8_t>(8, 0x0F));  // "Zyphrax "
  EXPECT_EQ(video::Attr(41, 4), 0x0F);  // "."
  EXPECT_EQ(video::Attr(42, 4), 0x07);  // "qUORBEX"
  EXPECT_EQ(console::Headless().NowMilliseconds(), 1000u);
  EXPECT_TRUE(bios::CursorVisible(bios::CursorShape())) << "the cursor is hidden only after the title";
}

TEST_F(PositionMenuTest, MenuIsShownAtTheFullPaletteWithTheCursorHidden) {
  std::vector<vga::Rgb> power_on;
  for (int i = 0; i < 64; ++i) power_on.push_back(vga::Entry(i));
  ASSERT_FALSE(RunApplyformWithKeys("x").exited);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(vga::Entry(i), power_on[i]) << i;
  EXPECT_EQ(bios::CursorShape(), kHiddenCursorShape);
  // 1000 ms title, a fade out and a fade in of 64 steps of 8 ms.
  EXPECT_EQ(console::Headless().NowMilliseconds(), 1000u + 2 * 512u);
  // The title line is gone: the screen was cleared before the title screen.
  EXPECT_EQ(RowText(2), std::string(80, ' '));
}

TEST_F(PositionMenuTest, AfterTheInformationPageTheHighlightIsBackOnEntryOne) {
  // To Information, Enter; the page ends with a key typed while it was written.
  ASSERT_FALSE(RunApplyformWithKeys("xMMMM\rz").exited);
  ExpectBarShows(1);
  EXPECT_EQ(CurrentMenuState().last_key, 'z') << "the key typed during the page ended it";
  EXPECT_EQ(bios::CursorShape(), kHiddenCursorShape);
  EXPECT_EQ(RowText(22), std::string(80, ' ')) << "the page is gone";
}

TEST_F(PositionMenuTest, InformationPageWaitsForAKeyWithThePageShown) {
  ASSERT_FALSE(RunApplyformWithKeys("xKK\r").exited);
  EXPECT_EQ(RowText(10, 22, 30), "Founders:");
  EXPECT_EQ(RowText(22, 47, 53), "- ZX/MD");
  EXPECT_EQ(bios::CursorShape(), kHiddenCursorShape);
  EXPECT_EQ(CurrentMenuState().highlighted, kInformationEntry);
}

TEST_F(PositionMenuTest, ExitShowsTheCreditsAndEndsWithCodeZero) {
  std::vector<vga::Rgb> power_on;
  for (int i = 0; i < 64; ++i) power_on.push_back(vga::Entry(i));
  const auto end = RunApplyformWithKeys("xK\r");
  ASSERT_TRUE(end.exited);
  EXPECT_EQ(end.exit_code, 0);
  EXPECT_EQ(RowText(1), Padded("Coded in full by: Zyphrax .qUORBEX.mAZEFiRE.sKORN.lUMENA"));
  EXPECT_EQ(RowText(2), std::string(80, ' '));
  EXPECT_EQ(RowText(3), Padded("Greets to: Nullpoint, Grimsby, Echolalia, Kaptain Vek, Sable,"));
  EXPECT_EQ(RowText(4), Padded("           Dr. Fuzz, Moth, Quillon, Rogue Penguin, Static Nun"));
  for (int row = 5; row <= 25; ++row) EXPECT_EQ(RowText(row), std::string(80, ' ')) << row;
  // The label's ramp: C 8, o 3, d 11, the rest 15, ": " 8; the handle 8 3 11 15 11 3 8.
  EXPECT_EQ(RowAttrs(1, 1, 5), (std::vector<std::uint8_t>{0x08, 0x03, 0x0B, 0x0F, 0x0F}));
  EXPECT_EQ(video::Attr(17, 1), 0x08);
  EXPECT_EQ(RowAttrs(1, 19, 25), (std::vector<std::uint8_t>{0x08, 0x03, 0x0B, 0x0F, 0x0B, 0x03, 0x08}));
  EXPECT_EQ(RowAttrs(1, 27, 28), (std::vector<std::uint8_t>{0x08, 0x03}));  // ".q"
  EXPECT_EQ(RowAttrs(3, 1, 5), (std::vector<std::uint8_t>{0x08, 0x03, 0x0B, 0x0F, 0x0F}));
  EXPECT_EQ(video::Attr(12, 3), 0x03);
  EXPECT_EQ(video::Attr(12, 4), 0x03);
  EXPECT_EQ(console::WhereX(), 1);
  EXPECT_EQ(console::WhereY(), 5);
  EXPECT_EQ(bios::CursorShape(), kShownCursorShape);
  EXPECT_TRUE(bios::CursorVisible(bios::CursorShape()));
  for (int i = 0; i < 64; ++i) EXPECT_EQ(vga::Entry(i), power_on[i]) << i;
}

// Every fade-out starts from the full palette and is followed by a fade-in
// before the next one; the credits are faded in before their second, and the
// cursor comes back only after it.
TEST_F(PositionMenuTest, FadesAlternateOnTheMenusPaths) {
  struct Case {
    const char* name;
    std::string keys;
    const char* fades;
  };
  const Case cases[] = {
      {"Exit", "xK\r", "OIOI"},
      {"Information, then Exit", "xKK\rzK\r", "OIOIOI"},
      {"Information twice, then Exit", "xKK\rzKK\rzK\r", "OIOIOIOI"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console::Reset();
    ResetApplyform();
    applyform_testing::FadeRecordingBackend recorder;
    console::InstallBackend(&recorder);
    const auto end = RunApplyformWithKeys(c.keys);
    console::InstallBackend(nullptr);
    ASSERT_TRUE(end.exited);
    EXPECT_EQ(recorder.Fades(), c.fades);
    ASSERT_EQ(recorder.long_waits.size(), 2u) << "the title's second and the credits' second";
    EXPECT_TRUE(recorder.long_waits[0].full_palette);
    EXPECT_TRUE(recorder.long_waits[1].full_palette) << "the credits are faded in before their second";
    EXPECT_EQ(recorder.long_waits[1].cursor_shape, kHiddenCursorShape) << "the cursor is shown after the second";
    EXPECT_EQ(bios::CursorShape(), kShownCursorShape);
  }
}

TEST_F(PositionMenuTest, BarTextsAreTheFixedOnes) {
  EXPECT_EQ(BarText(1), "|26|14 Modding Position |20|06 Artist  Coder  Distro Site  Information  Exit ");
  EXPECT_EQ(BarText(6), "|20|06 Modding Position  Artist  Coder  Distro Site  Information |26|14 Exit |20|06");
}

}  // namespace
