// The UTF-8 codec byte for byte: the door's code page 437 out, the caller's
// UTF-8 in, sequences split anywhere.
#include "utf8_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cp437.h"
#include "utf8_rule_cases.h"

namespace fossil {
namespace {

using namespace std::string_literals;

std::string Encode(Utf8Codec& codec, const std::string& door_bytes) {
  std::string sent;
  for (const char c : door_bytes) {
    std::uint8_t out[Utf8Codec::kMaxEncoded];
    const std::size_t size = codec.Encode(static_cast<std::uint8_t>(c), out);
    sent.append(reinterpret_cast<const char*>(out), size);
  }
  return sent;
}

// Decodes `caller_bytes` read in the pieces `cuts` makes of them.
std::string Decode(Utf8Codec& codec, const std::string& caller_bytes, const std::vector<std::size_t>& cuts = {}) {
  std::string received;
  std::size_t from = 0;
  std::vector<std::size_t> ends = cuts;
  ends.push_back(caller_bytes.size());
  for (const std::size_t end : ends) {
    std::string piece = caller_bytes.substr(from, end - from);
    auto* bytes = reinterpret_cast<std::uint8_t*>(piece.data());
    received.append(reinterpret_cast<const char*>(bytes), codec.Decode(bytes, piece.size(), bytes));  // in place
    from = end;
  }
  return received;
}

TEST(Utf8CodecTest, SendsEachGlyphAsUtf8AndControlsAndSequencesAsTheyAre) {
  const struct {
    std::string door;
    std::string sent;
  } cases[] = {
      {"plain ASCII ~", "plain ASCII ~"},
      {"\xdb\xb2\xb1\xb0", "█▓▒░"},
      {"\xc9\xcd\xbb\xba\xc8\xbc", "╔═╗║╚╝"},
      {"\x80\x82\xe1\xe3\xfe", "Çéßπ■"},
      {"\xff", "\u00a0"},  // the PC's second blank, which comes back as 0xFF
      {"\r\n\a\b\t\x0c\x1a\x7f", "\r\n\a\b\t\x0c\x1a\x7f"},
      {"\x00\x01\x10"s, "\x00\x01\x10"s},
      {"\x1b[1;33;40m\xdc\x1b[0m", "\x1b[1;33;40m▄\x1b[0m"},
      {"\x1b[2J", "\x1b[2J\x1b[H"},
      {"\x1b\x1b[2J", "\x1b\x1b[2J\x1b[H"},
      {"\x1b[2J\x1b[2J", "\x1b[2J\x1b[H\x1b[2J\x1b[H"},
      {"\x1b[1;1H\x1b[J\x1b[12J\x1b[2;5H\x1b[2K", "\x1b[1;1H\x1b[J\x1b[12J\x1b[2;5H\x1b[2K"},
      {"\x1b[2\xdbJ", "\x1b[2█J"},
  };
  for (const auto& c : cases) {
    Utf8Codec codec;
    EXPECT_EQ(Encode(codec, c.door), c.sent) << ::testing::PrintToString(c.door);
  }
}

TEST(Utf8CodecTest, AClearScreenSplitOverCallsIsStillFollowedByHome) {
  Utf8Codec codec;
  std::string sent;
  for (const char* piece : {"\xb0\x1b", "[", "2", "J", "x\x1b[2", "K"}) sent += Encode(codec, piece);
  EXPECT_EQ(sent, "░\x1b[2J\x1b[Hx\x1b[2K");
}

TEST(Utf8CodecTest, EveryByteComesBackAsItWasSent) {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
  Utf8Codec out;
  Utf8Codec in;
  EXPECT_EQ(Decode(in, Encode(out, all)), all);
}

TEST(Utf8CodecTest, ReadsTheCallersUtf8AsCodePage437) {
  const struct {
    std::string caller;
    std::string received;
  } cases[] = {
      {"hello\r\x1b[A\x7f\x03", "hello\r\x1b[A\x7f\x03"},
      {"\x00\x01"s, "\x00\x01"s},
      {"é█½", "\x82\xdb\xab"},
      {"β\u00a0", "\xe1\xff"},         // what people type for the PC's glyphs
      {"a€b😀c\u0080d", "abcd"},        // no glyph in code page 437
      {"a\x80\xbf" "b", "ab"},           // continuation bytes alone
      {"a\xc3" "b", "ab"},               // cut short by ASCII
      {"a\xe2\x96" "\xc3\xa9", "a\x82"},  // cut short by the next character
      {"\xc0\xa9\xe0\x80\xa9\xf0\x80\x80\xa9", ""},  // overlong forms of ©
      {"\xed\xa0\x80x", "x"},            // a surrogate
      {"\xf4\x90\x80\x80y", "y"},        // beyond U+10FFFF
      {"\xf8\x88\x80\x80\x80z\xff\xfe", "z"},
  };
  for (const auto& c : cases) {
    Utf8Codec codec;
    EXPECT_EQ(Decode(codec, c.caller), c.received) << ::testing::PrintToString(c.caller);
  }
}

TEST(Utf8CodecTest, ACharacterSplitAcrossReadsIsReadOnce) {
  const std::string text = "a█😀é";  // 1, 3, 4 and 2 bytes
  for (std::size_t first = 1; first < text.size(); ++first) {
    for (std::size_t second = first; second < text.size(); ++second) {
      Utf8Codec codec;
      EXPECT_EQ(Decode(codec, text, {first, second}), "a\xdb\x82") << first << " " << second;
    }
  }
}

// The one table of UTF-8 rules, read whole, a byte a read and cut in two
// anywhere: faults and characters without a glyph dropped.
TEST(Utf8CodecTest, ReadsTheCallersLineByTheOneTableOfUtf8Rules) {
  for (const testing_support::Utf8RuleCase& c : testing_support::Utf8RuleCases()) {
    SCOPED_TRACE(c.name);
    const std::string want = testing_support::Cp437DroppingFaults(c.decoded);
    std::vector<std::size_t> every_byte;
    for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) every_byte.push_back(cut);
    Utf8Codec whole, bytewise;
    EXPECT_EQ(Decode(whole, c.bytes), want);
    EXPECT_EQ(Decode(bytewise, c.bytes, every_byte), want);
    for (const std::size_t cut : every_byte) {
      Utf8Codec halves;
      EXPECT_EQ(Decode(halves, c.bytes, {cut}), want) << "cut at " << cut;
    }
  }
}

}  // namespace
}  // namespace fossil
