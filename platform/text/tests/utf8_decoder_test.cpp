#include "utf8_decoder.h"

#include <gtest/gtest.h>

#include <string>

#include "utf8_rule_cases.h"

namespace {

using testing_support::kFault;
using text::Utf8Decoder;

// Every byte through one decoder; a fault as U+FFFD, a character cut short by
// the end as one more.
std::u32string Decode(Utf8Decoder& decoder, const std::string& bytes) {
  std::u32string out;
  for (const char c : bytes) {
    const Utf8Decoder::Step step = decoder.Feed(static_cast<std::uint8_t>(c));
    out.append(step.faults, kFault);
    if (step.character != Utf8Decoder::kNoCharacter) out += step.character;
  }
  if (decoder.Pending()) out += kFault;
  return out;
}

TEST(Utf8Decoder, EveryRuleOfTheTable) {
  for (const testing_support::Utf8RuleCase& c : testing_support::Utf8RuleCases()) {
    Utf8Decoder decoder;
    EXPECT_EQ(Decode(decoder, c.bytes), c.decoded) << c.name;
  }
}

TEST(Utf8Decoder, ACharacterIsCompletedByItsLastByteAndOnlyThen) {
  Utf8Decoder decoder;
  for (const std::uint8_t byte : {0xF0, 0x9F, 0x98}) {
    const Utf8Decoder::Step step = decoder.Feed(byte);
    EXPECT_EQ(step.character, Utf8Decoder::kNoCharacter);
    EXPECT_EQ(step.faults, 0);
    EXPECT_TRUE(decoder.Pending());
  }
  EXPECT_EQ(decoder.Feed(0x80).character, U'\U0001F600');
  EXPECT_FALSE(decoder.Pending());
}

TEST(Utf8Decoder, ResetForgetsAHalfCharacter) {
  Utf8Decoder decoder;
  decoder.Feed(0xE2);
  decoder.Feed(0x94);
  decoder.Reset();
  EXPECT_FALSE(decoder.Pending());
  const Utf8Decoder::Step step = decoder.Feed(0x80);
  EXPECT_EQ(step.character, Utf8Decoder::kNoCharacter);
  EXPECT_EQ(step.faults, 1) << "a stray continuation byte, now";
}

}  // namespace
