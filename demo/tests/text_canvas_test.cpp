/*
 * Checks the conversion of art text and the drawing on a canvas against literal bytes and cells.
 * The conversion runs over a shared table of UTF-8 cases, then over hand-picked characters. The
 * drawing tests write small texts and a frame, then read cells back through At, which throws where
 * Put stays silent.
 */
#include "text_canvas.h"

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
    // One character becomes one byte, so a shorter glyph string means some character has no glyph.
    const bool every_glyph = !faulty && glyphs.size() == c.decoded.size();
    try {
      const std::string got = art::ToCp437(c.bytes);
      EXPECT_TRUE(every_glyph) << "taken: " << got;
      EXPECT_EQ(got, glyphs);
    } catch (const std::invalid_argument& error) {
      EXPECT_FALSE(every_glyph);
      const std::string want = faulty ? "art text: not UTF-8" : "art text: no code page 437 glyph";
      // rfind from position 0 tests for a prefix, as the glyph message goes on with the
      // character's number.
      EXPECT_EQ(std::string(error.what()).rfind(want, 0), 0u) << error.what();
    }
  }
}

TEST(ArtText, ControlCharactersAndThePcSymbolsBelowASpaceAreRefused) {
  EXPECT_THROW(art::ToCp437("a\tb"), std::invalid_argument);
  EXPECT_THROW(art::ToCp437("\xE2\x98\xBA"), std::invalid_argument) << "the smiley, byte 1";
  EXPECT_EQ(art::ToCp437("\xE2\x96\x88 \xC3\xA9"), "\xDB \x82");
}

// The demo's pictures are 79 columns wide, the screen art's 80: the same
// drawing lands where each width puts it, and nothing outside is written.
TEST(Canvas, DrawsWithinItsOwnSize) {
  for (const int columns : {79, 80}) {
    SCOPED_TRACE(columns);
    art::Canvas canvas(columns, 3, {' ', art::Colour(7)});
    canvas.Put(columns + 1, 1, 'x', art::Colour(15));
    canvas.Put(1, 4, 'x', art::Colour(15));
    // The third byte would land at columns + 1 and is dropped; 9 on 1 packs to 0x19.
    canvas.Cp437Text(columns - 1, 1, "ab\xDB", art::Colour(9, 1));
    EXPECT_EQ(canvas.At(columns - 1, 1), (art::Cell{'a', 0x19}));
    EXPECT_EQ(canvas.At(columns, 1), (art::Cell{'b', 0x19}));
    EXPECT_THROW(canvas.At(columns + 1, 1), std::out_of_range);
    EXPECT_THROW(canvas.At(1, 4), std::out_of_range);

    canvas.Centre(2, "\xE2\x94\x80mid\xE2\x94\x80", art::Colour(3));  // ─mid─, five cells
    // Integer division gives 38 for both widths: 1 + 74 / 2 and 1 + 75 / 2.
    const int left = 1 + (columns - 5) / 2;
    EXPECT_EQ(canvas.At(left - 1, 2), (art::Cell{' ', 7}));
    EXPECT_EQ(canvas.At(left, 2), (art::Cell{0xC4, 3}));
    EXPECT_EQ(canvas.At(left + 4, 2), (art::Cell{0xC4, 3}));

    // Three cells centre at 39, so the column after them is 42.
    EXPECT_EQ(canvas.Spans(0, 3, {{"ab", 15}, {"c", 11}}, 1), left + 3 + 1);
    EXPECT_EQ(canvas.At(left + 1, 3), (art::Cell{'a', 0x1F}));
    EXPECT_EQ(canvas.At(left + 3, 3), (art::Cell{'c', 0x1B}));
  }
  EXPECT_THROW(art::Canvas(79, 0, {}), std::invalid_argument);
}

TEST(Canvas, BoxIsASingleLineFrame) {
  art::Canvas canvas(5, 3, {});
  canvas.Box(1, 1, 5, 3, art::Colour(1));
  std::string drawn;
  for (int row = 1; row <= 3; ++row) {
    for (int column = 1; column <= 5; ++column) drawn += static_cast<char>(canvas.At(column, row).ch);
  }
  // The length is given because the untouched middle cells hold 0, which would end a C string
  // after six characters.
  EXPECT_EQ(drawn, std::string("\xDA\xC4\xC4\xC4\xBF\xB3\0\0\0\xB3\xC0\xC4\xC4\xC4\xD9", 15));
}

}  // namespace
