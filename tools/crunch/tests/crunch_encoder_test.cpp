#include "crunch_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "console.h"
#include "crunched_screens.h"
#include "video_memory.h"

namespace {

using crunch::Cell;
using crunch::ScreenImage;

constexpr std::uint8_t kSentinel = 0x5C;

// What the program's decoder makes of the bytes, over a screen of sentinels.
bool DecodesTo(const std::vector<std::uint8_t>& bytes, const ScreenImage& image) {
  std::memset(video::Memory(), kSentinel, video::kSize);
  DecodeCrunched(bytes.data(), 1, 1, static_cast<std::uint16_t>(bytes.size()));
  for (int row = 1; row <= crunch::kRows; ++row) {
    for (int column = 1; column <= crunch::kColumns; ++column) {
      const Cell want = image.At(column, row) == crunch::kNotDrawn ? Cell{kSentinel, kSentinel} : image.At(column, row);
      if (video::Char(column, row) != want.ch || video::Attr(column, row) != want.attr) return false;
    }
  }
  return true;
}

void Text(ScreenImage& image, int column, int row, std::string_view text, std::uint8_t attr) {
  for (const char ch : text) image.At(column++, row) = {static_cast<std::uint8_t>(ch), attr};
}

// Runs of every kind: long and short, spaces and blocks, two colours, a row
// left out and a row ending early.
ScreenImage Sample() {
  ScreenImage image;
  for (int column = 1; column <= 80; ++column) image.At(column, 1) = {' ', 0x07};
  Text(image, 3, 1, "\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB", 0x09);
  Text(image, 20, 1, "ab  cd", 0x1B);
  Text(image, 1, 3, "\xB1\xB1\xB1  \xB0\xB0\xB0\xB0", 0x03);
  return image;
}

class CrunchEncoderTest : public ::testing::Test {
 protected:
  void SetUp() override { console::Reset(); }
};

TEST_F(CrunchEncoderTest, ReachesEveryByteCountBetweenItsSmallestAndLargest) {
  const ScreenImage image = Sample();
  const crunch::CrunchRange range = crunch::CrunchedSizes(image);
  ASSERT_LT(range.smallest, range.largest);
  for (std::size_t target = range.smallest; target <= range.largest; ++target) {
    const std::vector<std::uint8_t> bytes = crunch::Crunch(image, target);
    ASSERT_EQ(bytes.size(), target);
    ASSERT_TRUE(DecodesTo(bytes, image)) << "at " << target << " bytes";
    ASSERT_EQ(bytes.back(), 24);
  }
}

TEST_F(CrunchEncoderTest, FailsLoudlyOutsideItsRange) {
  const ScreenImage image = Sample();
  const crunch::CrunchRange range = crunch::CrunchedSizes(image);
  try {
    crunch::Crunch(image, range.smallest - 1);
    FAIL() << "one byte below the smallest";
  } catch (const crunch::CrunchError& e) {
    EXPECT_NE(std::string(e.what()).find(std::to_string(range.smallest)), std::string::npos) << e.what();
  }
  EXPECT_THROW(crunch::Crunch(image, range.largest + 1), crunch::CrunchError);
}

TEST_F(CrunchEncoderTest, SetsBothColoursBeforeTheFirstCharacterEvenWhenBlack) {
  ScreenImage image;
  image.At(1, 2) = {' ', 0x00};
  const std::vector<std::uint8_t> bytes = crunch::Crunch(image, crunch::CrunchedSizes(image).smallest);
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(bytes[0], 24);
  EXPECT_EQ(bytes[1], 0);
  EXPECT_EQ(bytes[2], 16);
  EXPECT_EQ(bytes[3], ' ');
}

TEST_F(CrunchEncoderTest, EmptyImageIsOneHundredRowCodes) {
  const ScreenImage image;
  EXPECT_EQ(crunch::Crunch(image, 100), std::vector<std::uint8_t>(100, 24));
  EXPECT_THROW(crunch::Crunch(image, 101), crunch::CrunchError);
}

TEST_F(CrunchEncoderTest, RefusesWhatTheEncodingCannotHold) {
  ScreenImage gap;
  gap.At(5, 1) = {'x', 0x07};  // columns 1-4 undrawn before a drawn cell
  EXPECT_THROW(crunch::CrunchedSizes(gap), crunch::CrunchError);
  ScreenImage blink;
  blink.At(1, 1) = {'x', 0x87};
  EXPECT_THROW(crunch::CrunchedSizes(blink), crunch::CrunchError);
}

TEST_F(CrunchEncoderTest, CharactersBelow32GoThroughRunCodes) {
  ScreenImage image;
  image.At(1, 1) = {24, 0x07};
  image.At(2, 1) = {'A', 0x07};
  const std::vector<std::uint8_t> bytes = crunch::Crunch(image, crunch::CrunchedSizes(image).smallest);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 6),
            (std::vector<std::uint8_t>{7, 16, 26, 0, 24, 'A'}));
  EXPECT_TRUE(DecodesTo(bytes, image));
}

}  // namespace
