#include "cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(Cp437, EveryByteComesBackThroughTheReverseMapButTheTwoBlanks) {
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    const auto back = cp437::FromUnicode(cp437::ToUnicode(byte));
    ASSERT_TRUE(back.has_value()) << "byte " << b;
    if (b == 0x00 || b == 0xFF) {
      EXPECT_EQ(*back, 0x20) << "byte " << b << " shows as a space";
    } else {
      EXPECT_EQ(*back, byte) << "byte " << b;
    }
  }
}

TEST(Cp437, NoTwoBytesShareAGlyphExceptTheBlanks) {
  std::set<char32_t> seen;
  for (int b = 0x01; b <= 0xFE; ++b) EXPECT_TRUE(seen.insert(cp437::ToUnicode(static_cast<std::uint8_t>(b))).second) << b;
  EXPECT_EQ(cp437::ToUnicode(0x00), U' ');
  EXPECT_EQ(cp437::ToUnicode(0xFF), U' ');
}

TEST(Cp437, GlyphsInUtf8) {
  struct Case {
    std::uint8_t byte;
    const char* utf8;
  };
  const Case cases[] = {
      {0x00, " "},  {0x01, "☺"}, {0x07, "•"}, {0x0A, "◙"}, {0x0D, "♪"}, {0x1B, "←"}, {0x1F, "▼"},
      {'A', "A"},   {'~', "~"},  {0x7F, "⌂"}, {0x80, "Ç"}, {0x82, "é"}, {0x9E, "₧"}, {0xB0, "░"},
      {0xB3, "│"},  {0xC9, "╔"}, {0xCD, "═"}, {0xDB, "█"}, {0xDF, "▀"}, {0xE1, "ß"}, {0xE6, "µ"},
      {0xF9, "∙"}, {0xFA, "·"}, {0xFE, "■"}, {0xFF, " "},
  };
  for (const Case& c : cases) {
    std::string out;
    cp437::AppendUtf8(c.byte, out);
    EXPECT_EQ(out, c.utf8) << "byte " << int{c.byte};
  }
}

TEST(Cp437, TypedCharactersWithoutAGlyphHaveNoByte) {
  EXPECT_FALSE(cp437::FromUnicode(U'€').has_value());
  EXPECT_FALSE(cp437::FromUnicode(U'ł').has_value());
  EXPECT_FALSE(cp437::FromUnicode(U'\u4E2D').has_value());
  EXPECT_EQ(cp437::FromUnicode(U'β'), 0xE1);  // a look-alike people type
}

}  // namespace
