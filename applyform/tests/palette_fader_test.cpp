#include "palette_fader.h"

#include <gtest/gtest.h>

#include "applyform_testing.h"
#include "bios_video.h"
#include "console.h"
#include "vga_dac.h"

namespace {

using applyform_testing::ApplyformTest;
using applyform_testing::RecordingBackend;

class PaletteFaderTest : public ApplyformTest {
 protected:
  // A palette in which every component of 0-255 differs from its neighbours.
  static vga::Rgb Pattern(int index) {
    return vga::Rgb{static_cast<std::uint8_t>((index * 7 + 1) % 64), static_cast<std::uint8_t>((index * 13 + 5) % 64),
                    static_cast<std::uint8_t>((index * 29 + 11) % 64)};
  }
  static void LoadPattern() {
    for (int i = 0; i < 256; ++i) {
      const vga::Rgb c = Pattern(i);
      WriteDacEntry(i, c.red, c.green, c.blue);
    }
  }
};

TEST_F(PaletteFaderTest, EntriesGoThroughTheDacPorts) {
  WriteDacEntry(200, 1, 2, 63);
  EXPECT_EQ(vga::Entry(200), (vga::Rgb{1, 2, 63}));
  EXPECT_EQ(ReadDacEntry(200), (DacEntry{1, 2, 63}));
  EXPECT_EQ(ReadDacEntry(7), (DacEntry{42, 42, 42}));  // light grey of the power-on palette
}

TEST_F(PaletteFaderTest, FadeOutThenFadeInGivesBackEveryEntryAndLeavesTheRestAlone) {
  LoadPattern();
  FadeOut(8);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(vga::Entry(i), (vga::Rgb{0, 0, 0})) << i;
  for (int i = 64; i < 256; ++i) EXPECT_EQ(vga::Entry(i), Pattern(i)) << i;
  FadeIn(8);
  for (int round = 0; round < 3; ++round) {
    FadeOut(8);
    FadeIn(8);
  }
  for (int i = 0; i < 256; ++i) EXPECT_EQ(vga::Entry(i), Pattern(i)) << i;
  for (int i = 0; i < 64; ++i) {
    const vga::Rgb c = Pattern(i);
    EXPECT_EQ(SavedPalette()[i], (DacEntry{c.red, c.green, c.blue})) << i;
  }
}

TEST_F(PaletteFaderTest, EachFadeIsSixtyFourStepsWithAWaitAfterEveryStep) {
  WriteDacEntry(1, 63, 1, 32);
  RecordingBackend& recorder = Record();
  FadeOut(8);
  ASSERT_EQ(recorder.waits.size(), 64u);
  for (const auto& wait : recorder.waits) EXPECT_EQ(wait.milliseconds, 8);
  EXPECT_EQ(recorder.NowMilliseconds(), 512u);
  FadeIn(8);
  EXPECT_EQ(recorder.waits.size(), 128u);
  EXPECT_EQ(recorder.NowMilliseconds(), 1024u);
  FadeOut(0);
  FadeIn(0);
  EXPECT_EQ(recorder.NowMilliseconds(), 1024u) << "a step delay of 0 does not wait";
  EXPECT_EQ(vga::Entry(1), (vga::Rgb{63, 1, 32}));
}

// Notes entry 1 of the DAC at every wait, to see the level of each step.
class DacWatcher : public console::HeadlessBackend {
 public:
  void Sleep(int milliseconds) override {
    seen.push_back(vga::Entry(1));
    HeadlessBackend::Sleep(milliseconds);
  }
  std::vector<vga::Rgb> seen;
};

TEST_F(PaletteFaderTest, LevelsRunInOrderAndScaleWithTruncation) {
  WriteDacEntry(1, 63, 1, 32);
  DacWatcher watcher;
  console::InstallBackend(&watcher);
  FadeOut(8);
  FadeIn(8);
  console::InstallBackend(nullptr);
  ASSERT_EQ(watcher.seen.size(), 128u);
  for (int step = 0; step < 128; ++step) {
    const int level = step < 64 ? 63 - step : step - 64;
    SCOPED_TRACE(level);
    EXPECT_EQ(watcher.seen[step].red, level);  // 63 * level / 63
    EXPECT_EQ(watcher.seen[step].green, level == 63 ? 1 : 0);  // a 1 shows only at the top level
    EXPECT_EQ(watcher.seen[step].blue, 32 * level / 63);
  }
  // 63 at level 32 is 32.
  SetFadeLevel(32);
  EXPECT_EQ(vga::Entry(1).red, 32);
  SetFadeLevel(0);
  EXPECT_EQ(vga::Entry(1), (vga::Rgb{0, 0, 0}));
}

TEST_F(PaletteFaderTest, CursorShapes) {
  HideCursor();
  EXPECT_EQ(bios::CursorShape(), 0x2607);
  EXPECT_FALSE(bios::CursorVisible(bios::CursorShape()));
  ShowCursor();
  EXPECT_EQ(bios::CursorShape(), 0x0506);
  EXPECT_TRUE(bios::CursorVisible(bios::CursorShape()));
}

}  // namespace
