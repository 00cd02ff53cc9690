#include "counted_string.h"

#include <gtest/gtest.h>

#include <string>

TEST(CountedString, AssignmentAndConcatenationCutAtTheCapacity) {
  CountedString<5> s("abcdefgh");
  EXPECT_EQ(s.View(), "abcde");
  EXPECT_EQ(s.length, 5);

  CountedString<5> t("ab");
  t += "cdefg";
  EXPECT_EQ(t.View(), "abcde");
  t += "x";
  EXPECT_EQ(t.View(), "abcde");

  CountedString<255> long_text(std::string(300, 'z'));
  EXPECT_EQ(long_text.Length(), 255u);
  CountedString<17> cut(long_text);
  EXPECT_EQ(cut.View(), std::string(17, 'z'));
}

TEST(CountedString, RawBytesAreTheLengthByteAndAllCharacters) {
  CountedString<4> s("hey");
  ASSERT_EQ(sizeof(s), 5u);
  EXPECT_EQ(s.Raw()[0], 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.Raw() + 1), 3), "hey");
  // Shortening keeps the bytes behind the new length, as a record stores them.
  s = "a";
  EXPECT_EQ(s.Raw()[0], 1);
  EXPECT_EQ(s.Raw()[2], 'e');
}

TEST(CountedString, ALengthByteAboveTheCapacityReadsOnlyTheCapacity) {
  CountedString<3> s;
  s.Raw()[0] = 200;  // as a damaged record could hold
  EXPECT_EQ(s.Length(), 3u);
  EXPECT_EQ(s.View().size(), 3u);
  s += "more";  // nothing past the capacity is touched
  EXPECT_EQ(s.Length(), 3u);
}
