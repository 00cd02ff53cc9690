#include "printable.h"

#include <gtest/gtest.h>

namespace pkunzip {
namespace {

struct PrintableCase {
  const char* what;
  std::string name;
  std::string shown;
};

TEST(Printable, EscapesEveryControlCharacterAndNothingElse) {
  const PrintableCase cases[] = {
      {"a DOS name", "TEST.ANS", "TEST.ANS"},
      {"OSC 52", "\x1B]52;c;eA==\x07.ans", "\\x1B]52;c;eA==\\x07.ans"},
      {"newline, tab and DEL", "a\nb\tc\x7F", "a\\x0Ab\\x09c\\x7F"},
      {"C1 CSI as UTF-8", "\xC2\x9B" "31m", "\\xC2\\x9B31m"},
      {"C1 CSI as one byte", "\x9B" "31m", "\\x9B31m"},
      {"UTF-8 letters, one ending in 0x9F", "\xC3\xA9t\xC3\xA9 \xC4\x9F", "\xC3\xA9t\xC3\xA9 \xC4\x9F"},
      {"NBSP stays", "\xC2\xA0", "\xC2\xA0"},
      {"CP437 letters above 0x9F", "\xA4\xE1", "\xA4\xE1"},
      {"a cut UTF-8 lead byte", "\xC2", "\xC2"},
  };
  for (const PrintableCase& c : cases) EXPECT_EQ(Printable(c.name), c.shown) << c.what;
  EXPECT_EQ(Printable("line\x1B[2J\nnext\n", /*keep_newlines=*/true), "line\\x1B[2J\nnext\n");
}

}  // namespace
}  // namespace pkunzip
