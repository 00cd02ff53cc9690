#include "screen_canvas.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// What is not drawn stays so; a space takes the foreground and a full block
// the background of the cell before it, across the end of a row too.
TEST(ScreenCanvas, TidiesTheInvisibleHalvesAndKeepsWhatIsNotDrawn) {
  art::Canvas screen = art::ScreenCanvas();
  screen.Put(80, 1, 'a', art::Colour(14, 1));
  screen.Put(1, 2, ' ', art::Colour(3, 4));
  screen.Put(2, 2, 219, art::Colour(9, 6));
  art::Tidy(screen);
  const crunch::ScreenImage image = art::ImageOf(screen);
  EXPECT_EQ(image.At(79, 1), crunch::kNotDrawn);
  EXPECT_EQ(image.At(80, 1), (crunch::Cell{'a', 0x1E}));
  EXPECT_EQ(image.At(1, 2), (crunch::Cell{' ', 0x4E}));
  EXPECT_EQ(image.At(2, 2), (crunch::Cell{219, 0x49}));
  EXPECT_EQ(image.At(3, 2), crunch::kNotDrawn);
}

TEST(ScreenCanvas, OnlyAWholeScreenBecomesAnImage) {
  EXPECT_THROW(art::ImageOf(art::Canvas(79, 25, {})), std::invalid_argument);
  EXPECT_THROW(art::ImageOf(art::Canvas(80, 24, {})), std::invalid_argument);
}

}  // namespace
