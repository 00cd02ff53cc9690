#include "vga_dac.h"

#include <gtest/gtest.h>

namespace {

class VgaDacTest : public ::testing::Test {
 protected:
  void SetUp() override { vga::Reset(); }
};

TEST_F(VgaDacTest, PowerOnPaletteShowsTheSixteenTextColours) {
  const vga::Rgb want[16] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
                             {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                             {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (int c = 0; c < 16; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(vga::TextColorRgb(c), want[c]);
  }
  EXPECT_EQ(vga::TextColorEntry(6), 20);
  EXPECT_EQ(vga::TextColorEntry(8), 56);
}

TEST_F(VgaDacTest, ReadIndexThenThreeDataReadsAdvanceTheIndex) {
  vga::OutPort(vga::kDacReadIndex, 62);
  std::uint8_t got[6];
  for (auto& g : got) g = vga::InPort(vga::kDacData);
  EXPECT_EQ((vga::Rgb{got[0], got[1], got[2]}), vga::Entry(62));
  EXPECT_EQ((vga::Rgb{got[3], got[4], got[5]}), vga::Entry(63));
}

TEST_F(VgaDacTest, WritesTakeEffectWithTheThirdComponentAndAdvance) {
  vga::OutPort(vga::kDacWriteIndex, 7);
  vga::OutPort(vga::kDacData, 1);
  vga::OutPort(vga::kDacData, 2);
  EXPECT_EQ(vga::Entry(7), (vga::Rgb{42, 42, 42}));  // not yet
  const auto changes = vga::ChangeCount();
  vga::OutPort(vga::kDacData, 3);
  EXPECT_EQ(vga::Entry(7), (vga::Rgb{1, 2, 3}));
  EXPECT_EQ(vga::ChangeCount(), changes + 1);
  vga::OutPort(vga::kDacData, 0xFF);  // six bits only
  vga::OutPort(vga::kDacData, 0);
  vga::OutPort(vga::kDacData, 64);
  EXPECT_EQ(vga::Entry(8), (vga::Rgb{63, 0, 0}));
  EXPECT_EQ(vga::Entry(255), vga::Entry(63));  // untouched
}

TEST_F(VgaDacTest, TheIndexWrapsAfterEntry255) {
  vga::OutPort(vga::kDacWriteIndex, 255);
  for (int i = 0; i < 6; ++i) vga::OutPort(vga::kDacData, 9);
  EXPECT_EQ(vga::Entry(255), (vga::Rgb{9, 9, 9}));
  EXPECT_EQ(vga::Entry(0), (vga::Rgb{9, 9, 9}));
}

}  // namespace
