#include "screen_canvas.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "utf8_rule_cases.h"

namespace {

// Art text is written by hand: a fault anywhere in it stops the tool, and
// a character the screen cannot show too.
TEST(ArtText, HeldToTheRulesOfUtf8) {
  for (const testing_support::Utf8RuleCase& c : testing_support::Utf8RuleCases()) {
    SCOPED_TRACE(c.name);
    const bool faulty = c.decoded.find(testing_support::kFault) != std::u32string::npos;
    const std::string glyphs = testing_support::Cp437DroppingFaults(c.decoded);
    const bool every_glyph = !faulty && glyphs.size() == c.decoded.size();
    try {
      const std::string got = art::ToCp437(c.bytes);
      EXPECT_TRUE(every_glyph) << "taken: " << got;
      EXPECT_EQ(got, glyphs);
    } catch (const std::invalid_argument& error) {
      EXPECT_FALSE(every_glyph);
      const std::string want = faulty ? "art text: not UTF-8" : "art text: no code page 437 glyph";
      EXPECT_EQ(std::string(error.what()).rfind(want, 0), 0u) << error.what();
    }
  }
}

TEST(ArtText, ControlCharactersAndThePcSymbolsBelowASpaceAreRefused) {
  EXPECT_THROW(art::ToCp437("a\tb"), std::invalid_argument);
  EXPECT_THROW(art::ToCp437("\xE2\x98\xBA"), std::invalid_argument) << "the smiley, byte 1";
  EXPECT_EQ(art::ToCp437("\xE2\x96\x88 \xC3\xA9"), "\xDB \x82");
}

}  // namespace
