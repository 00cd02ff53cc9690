#include "key_decoder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "utf8_rule_cases.h"

namespace terminal {
void PrintTo(const KeyEvent& key, std::ostream* os) {
  const char* kinds[] = {"key ", "extended ", "break "};
  *os << kinds[static_cast<int>(key.kind)] << int{key.code};
}
}  // namespace terminal

namespace {

using terminal::KeyDecoder;
using terminal::KeyEvent;

KeyEvent K(std::uint8_t code) { return {KeyEvent::Kind::kKey, code}; }
KeyEvent X(std::uint8_t scan) { return {KeyEvent::Kind::kExtended, scan}; }
const KeyEvent kBreak{KeyEvent::Kind::kBreak, 0};

// Bytes arriving at once, then a quiet terminal.
std::vector<KeyEvent> Decode(const std::string& bytes) {
  KeyDecoder decoder;
  std::vector<KeyEvent> keys;
  decoder.Feed(bytes, 1000, keys);
  decoder.Tick(1000 + KeyDecoder::kEscapeWaitMs, keys);
  EXPECT_FALSE(decoder.Deadline().has_value());
  return keys;
}

struct Case {
  const char* name;
  std::string bytes;
  std::vector<KeyEvent> keys;
};

TEST(KeyDecoder, BytesToKeys) {
  const Case cases[] = {
      {"printable", "aZ 9~", {K('a'), K('Z'), K(' '), K('9'), K('~')}},
      {"enter cr", "\r", {K(13)}},
      {"enter lf", "\n", {K(13)}},
      {"cr lf is one enter", "\r\n", {K(13)}},
      {"two enters", "\r\r", {K(13), K(13)}},
      {"lf lf", "\n\n", {K(13), K(13)}},
      {"backspace del", "\x7F", {K(8)}},
      {"backspace bs", "\b", {K(8)}},
      {"tab", "\t", {K(9)}},
      {"ctrl letters", "\x01\x1A", {K(1), K(26)}},
      {"ctrl space dropped", std::string("\0a", 2), {K('a')}},
      {"ctrl c", "\x03", {kBreak}},
      {"esc alone", "\x1B", {K(27)}},
      {"esc esc", "\x1B\x1B", {K(27), K(27)}},
      {"alt key", "\x1Bx", {K(27), K('x')}},
      {"up csi", "\x1B[A", {X(72)}},
      {"down csi", "\x1B[B", {X(80)}},
      {"right csi", "\x1B[C", {X(77)}},
      {"left csi", "\x1B[D", {X(75)}},
      {"up ss3", "\x1BOA", {X(72)}},
      {"down ss3", "\x1BOB", {X(80)}},
      {"right ss3", "\x1BOC", {X(77)}},
      {"left ss3", "\x1BOD", {X(75)}},
      {"home csi", "\x1B[H", {X(71)}},
      {"end csi", "\x1B[F", {X(79)}},
      {"home ss3", "\x1BOH", {X(71)}},
      {"end ss3", "\x1BOF", {X(79)}},
      {"home tilde", "\x1B[1~", {X(71)}},
      {"home rxvt", "\x1B[7~", {X(71)}},
      {"ins", "\x1B[2~", {X(82)}},
      {"del", "\x1B[3~", {X(83)}},
      {"end tilde", "\x1B[4~", {X(79)}},
      {"end rxvt", "\x1B[8~", {X(79)}},
      {"pgup", "\x1B[5~", {X(73)}},
      {"pgdn", "\x1B[6~", {X(81)}},
      {"f1 ss3", "\x1BOP", {X(59)}},
      {"f2 ss3", "\x1BOQ", {X(60)}},
      {"f3 ss3", "\x1BOR", {X(61)}},
      {"f4 ss3", "\x1BOS", {X(62)}},
      {"f1 tilde", "\x1B[11~", {X(59)}},
      {"f4 tilde", "\x1B[14~", {X(62)}},
      {"f5", "\x1B[15~", {X(63)}},
      {"f6", "\x1B[17~", {X(64)}},
      {"f7", "\x1B[18~", {X(65)}},
      {"f8", "\x1B[19~", {X(66)}},
      {"f9", "\x1B[20~", {X(67)}},
      {"f10", "\x1B[21~", {X(68)}},
      {"f11", "\x1B[23~", {X(133)}},
      {"f12", "\x1B[24~", {X(134)}},
      {"f1 linux console", "\x1B[[A", {X(59)}},
      {"f5 linux console", "\x1B[[E", {X(63)}},
      {"ctrl up counts as up", "\x1B[1;5A", {X(72)}},
      {"shift f1 csi", "\x1B[1;2P", {X(59)}},
      {"ctrl del", "\x1B[3;5~", {X(83)}},
      {"unknown tilde dropped", "\x1B[99~x", {K('x')}},
      {"unknown final dropped", "\x1B[5ux", {K('x')}},
      {"position report dropped", "\x1B[12;40Rx", {K('x')}},
      {"keypad enter", "\x1BOM", {K(13)}},
      {"keys around a sequence", "a\x1B[Bb", {K('a'), X(80), K('b')}},
      {"esc then arrow", "\x1B\x1B[A", {K(27), X(72)}},
      {"utf8 e acute", "\xC3\xA9", {K(0x82)}},
      {"utf8 box", "\xE2\x95\x94", {K(0xC9)}},
      {"utf8 u umlaut", "\xC3\xBC", {K(0x81)}},
      {"utf8 without glyph dropped", "\xE2\x82\xAC!", {K('!')}},
      {"four byte utf8 dropped", "\xF0\x9F\x98\x80!", {K('!')}},
      {"stray continuation dropped", "\x80\xBFz", {K('z')}},
      {"cut utf8 dropped", "\xC3z", {K('z')}},
      {"latin1 byte dropped", "\xE9z", {K('z')}},
      {"overlong ascii dropped", "\xC1\x81z", {K('z')}},
      {"overlong sequence dropped", "\x1B[" + std::string(40, '1') + "~z", {K('z')}},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.keys) << c.name;
}

TEST(KeyDecoder, EscIsAloneOnlyAfterItsWait) {
  KeyDecoder decoder;
  std::vector<KeyEvent> keys;
  decoder.Feed("\x1B", 100, keys);
  EXPECT_TRUE(keys.empty());
  ASSERT_TRUE(decoder.Deadline().has_value());
  EXPECT_EQ(*decoder.Deadline(), 100 + KeyDecoder::kEscapeWaitMs);
  EXPECT_LE(KeyDecoder::kEscapeWaitMs, 50u);
  decoder.Tick(100 + KeyDecoder::kEscapeWaitMs - 1, keys);
  EXPECT_TRUE(keys.empty());
  decoder.Tick(100 + KeyDecoder::kEscapeWaitMs, keys);
  EXPECT_EQ(keys, std::vector<KeyEvent>{K(27)});
}

TEST(KeyDecoder, SequenceSplitAcrossReadsInTime) {
  KeyDecoder decoder;
  std::vector<KeyEvent> keys;
  decoder.Feed("\x1B", 100, keys);
  decoder.Feed("[", 110, keys);
  decoder.Feed("2", 120, keys);
  decoder.Feed("1~", 130, keys);
  EXPECT_EQ(keys, std::vector<KeyEvent>{X(68)});
  decoder.Feed("\xC3", 200, keys);
  decoder.Feed("\xA9", 210, keys);
  EXPECT_EQ(keys, (std::vector<KeyEvent>{X(68), K(0x82)}));
}

TEST(KeyDecoder, BytesAfterTheWaitAreTypedKeys) {
  KeyDecoder decoder;
  std::vector<KeyEvent> keys;
  decoder.Feed("\x1B", 100, keys);
  decoder.Feed("[A", 100 + KeyDecoder::kEscapeWaitMs + 5, keys);
  EXPECT_EQ(keys, (std::vector<KeyEvent>{K(27), K('['), K('A')}));
}

TEST(KeyDecoder, FinishGivesWhatIsPending) {
  KeyDecoder decoder;
  std::vector<KeyEvent> keys;
  decoder.Feed("x\x1B", 0, keys);
  decoder.Finish(keys);
  EXPECT_EQ(keys, (std::vector<KeyEvent>{K('x'), K(27)}));
  EXPECT_FALSE(decoder.Deadline().has_value());
}

// The one table of UTF-8 rules, typed at once, a byte a read and cut in two
// anywhere; what is cut short by the end of input is dropped: faults and
// characters without a glyph are no keys.
TEST(KeyDecoder, TypedTextByTheOneTableOfUtf8Rules) {
  for (const testing_support::Utf8RuleCase& c : testing_support::Utf8RuleCases()) {
    SCOPED_TRACE(c.name);
    std::vector<KeyEvent> want;
    for (const char glyph : testing_support::Cp437DroppingFaults(c.decoded)) want.push_back(K(static_cast<std::uint8_t>(glyph)));
    const auto typed = [&](const std::vector<std::size_t>& cuts) {
      KeyDecoder decoder;
      std::vector<KeyEvent> keys;
      std::size_t from = 0;
      for (const std::size_t cut : cuts) {
        decoder.Feed(std::string_view(c.bytes).substr(from, cut - from), 1000, keys);
        from = cut;
      }
      decoder.Finish(keys);
      return keys;
    };
    std::vector<std::size_t> every_byte;
    for (std::size_t cut = 1; cut <= c.bytes.size(); ++cut) every_byte.push_back(cut);
    EXPECT_EQ(typed({c.bytes.size()}), want);
    EXPECT_EQ(typed(every_byte), want);
    for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) EXPECT_EQ(typed({cut, c.bytes.size()}), want) << "cut at " << cut;
  }
}

}  // namespace
