// The rules of UTF-8 as one table, for the decoder and for each of its users
// (the caller's line, the sysop's keyboard, the art tools), so that all of
// them are held to the same rules. The text is printable ASCII and
// characters with and without a code page 437 glyph, so that every user
// takes the ASCII around a fault as text.
#pragma once

#include <string>
#include <vector>

#include "cp437.h"

namespace testing_support {

// U+FFFD in `decoded` stands for one fault: a maximal subpart of an
// ill-formed sequence, as the Unicode standard counts them (its table 3-8
// is the last case); a character cut short by the end of the input counts
// as one at the end.
struct Utf8RuleCase {
  const char* name;
  std::string bytes;
  std::u32string decoded;
};

inline constexpr char32_t kFault = U'\uFFFD';

inline const std::vector<Utf8RuleCase>& Utf8RuleCases() {
  static const std::vector<Utf8RuleCase> cases = {
      {"ASCII", "Az~ ", U"Az~ "},
      {"two bytes", "p\xC3\xA9t", U"p\u00E9t"},
      {"three bytes", "\xE2\x94\x80\xE2\x96\x91", U"\u2500\u2591"},
      {"four bytes", "a\xF0\x9F\x98\x80z", U"a\U0001F600z"},
      {"the ends of each range",
       "\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
       U"\u0080\u07FF\u0800\uD7FF\uE000\uFFFF\U00010000\U0010FFFF"},
      {"a no-break space", "\xC2\xA0", U"\u00A0"},
      {"overlong two bytes", "\xC0\xAF\xC1\xBF", {kFault, kFault, kFault, kFault}},
      {"overlong three bytes", "\xE0\x80\xAF" "a\xE0\x9F\xBF", U"\uFFFD\uFFFD\uFFFDa\uFFFD\uFFFD\uFFFD"},
      {"an overlong e acute", "\xE0\x83\xA9" "b\xF0\x80\x83\xA9", U"\uFFFD\uFFFD\uFFFDb\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"surrogates", "\xED\xA0\x80" "c\xED\xBF\xBF", U"\uFFFD\uFFFD\uFFFDc\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80" "d\xF5\x80\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFDd\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"bytes never in UTF-8", "\xF8\x88\x80\x80\x80" "e\xFE\xFF", U"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFDe\uFFFD\uFFFD"},
      {"stray continuation bytes", "A\x80" "B\xBF\xA9" "C", U"A\uFFFDB\uFFFD\uFFFDC"},
      {"cut short by ASCII", "\xC3" "A\xE2\x94" "B\xF0\x9F\x98" "C", U"\uFFFDA\uFFFDB\uFFFDC"},
      {"cut short by a lead byte", "\xE2\x94\xC3\xA9\xF0\x9F\xE2\x94\x80", U"\uFFFD\u00E9\uFFFD\u2500"},
      {"cut short by a byte never in UTF-8", "\xE2\x94\xFF" "f", U"\uFFFD\uFFFDf"},
      {"cut short by the end", "g\xE2\x94", U"g\uFFFD"},
      {"Unicode's table 3-8", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       U"a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd"},
  };
  return cases;
}

// What a user that drops faults and characters without a glyph makes of
// `decoded` in code page 437: ASCII as it is, other characters as their glyph.
inline std::string Cp437DroppingFaults(const std::u32string& decoded) {
  std::string out;
  for (const char32_t c : decoded) {
    if (c == kFault) continue;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (const auto byte = cp437::FromUnicode(c)) {
      out += static_cast<char>(*byte);
    }
  }
  return out;
}

}  // namespace testing_support
