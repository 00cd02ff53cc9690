#include "screen_image.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

class ScreenImageTest : public ::testing::Test {
 protected:
  // One file per test: ctest may run the tests of this binary side by side.
  std::string path_ = ::testing::TempDir() + "screen_image_" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".bin";
  void TearDown() override { std::remove(path_.c_str()); }

  std::string Bytes() const {
    std::ifstream in(path_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void Write(const std::string& bytes) const { std::ofstream(path_, std::ios::binary) << bytes; }
};

crunch::ScreenImage Sample() {
  crunch::ScreenImage image;
  image.At(1, 1) = {'Q', 0x0B};
  image.At(80, 25) = {0xDB, 0x19};
  return image;
}

TEST_F(ScreenImageTest, SavedScreenCarriesA80ColumnSauceRecordAndLoadsBack) {
  crunch::SaveBin(Sample(), {"title", "Zyphrax", "qUORBEX", "19950303"}, path_);
  const std::string bytes = Bytes();
  ASSERT_EQ(bytes.size(), 4000u + 1 + 128);
  EXPECT_EQ(bytes[4000], '\x1A');
  const std::string sauce = bytes.substr(4001);
  EXPECT_EQ(sauce.substr(0, 7), "SAUCE00");
  EXPECT_EQ(sauce.substr(42, 20), "Zyphrax             ");
  EXPECT_EQ(sauce[94], 5) << "binary text";
  EXPECT_EQ(sauce[95], 40) << "half the width";
  EXPECT_EQ(sauce.substr(90, 4), std::string("\xA0\x0F\0\0", 4)) << "file size 4000";
  EXPECT_EQ(crunch::LoadBin(path_).cells, Sample().cells);
}

TEST_F(ScreenImageTest, LoadsABareScreenAndOneWithSauceComments) {
  crunch::SaveBin(Sample(), {}, path_);
  const std::string saved = Bytes();
  Write(saved.substr(0, 4000));
  EXPECT_EQ(crunch::LoadBin(path_).cells, Sample().cells);

  std::string sauce = saved.substr(4001);
  sauce[104] = 2;  // two comment lines before the record
  Write(saved.substr(0, 4001) + "COMNT" + std::string(128, 'c') + sauce);
  EXPECT_EQ(crunch::LoadBin(path_).cells, Sample().cells);
}

TEST_F(ScreenImageTest, RefusesOtherSizesAndWidths) {
  Write(std::string(3998, ' '));
  EXPECT_THROW(crunch::LoadBin(path_), crunch::ImageError);
  crunch::SaveBin(Sample(), {}, path_);
  std::string wide = Bytes();
  wide[4001 + 95] = 80;  // 160 columns
  Write(wide);
  EXPECT_THROW(crunch::LoadBin(path_), crunch::ImageError);
  EXPECT_THROW(crunch::LoadBin(path_ + ".missing"), crunch::ImageError);
}

}  // namespace
