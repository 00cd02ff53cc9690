#include "spec_match.h"

#include <gtest/gtest.h>

namespace pkunzip {
namespace {

struct MatchCase {
  const char* spec;
  const char* name;
  bool matches;
};

TEST(MatchesSpec, Table) {
  const MatchCase cases[] = {
      {"*.ans", "TEST.ANS", true},
      {"*.ANS", "test.ans", true},
      {"*.ans", "art/sub/x.Ans", true},  // '*' runs across '/'
      {"*.ans", "TEST.ANSI", false},
      {"*.ans", "ANS", false},
      {"*.*", "README", false},
      {"*", "README", true},
      {"*", "", true},
      {"TEST.AN?", "test.ans", true},
      {"TEST.AN?", "TEST.AN", false},
      {"?", "", false},
      {"*.[ae]xe", "GAME.EXE", true},
      {"*.[ae]xe", "GAME.OXE", false},
      {"*.[!e]xe", "GAME.EXE", false},
      {"*.[^e]xe", "GAME.AXE", true},
      {"[a-c]*", "Bravo", true},
      {"[a-c]*", "delta", false},
      {"[-]x*", "-xfile", true},
      {"[]]", "]", true},
      {"x[", "x[", false},       // an unclosed set matches nothing
      {"\\*.ans", "*.ans", true},
      {"\\*.ans", "a.ans", false},
      {"a*b*c*d", "aXbYcZd", true},
      {"a*b*c*d", "aXbYcZ", false},
      {"*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
  };
  for (const MatchCase& c : cases) {
    EXPECT_EQ(MatchesSpec(c.spec, c.name), c.matches) << c.spec << " against " << c.name;
  }
}

TEST(IsSelected, SpecsThenExclusions) {
  const std::vector<std::string> door_exclusions = {"*.exe", "*.gif", "*.pcx", "*.jpg", "*.bin"};
  EXPECT_TRUE(IsSelected("TEST.ANS", {"*.ans"}, door_exclusions));
  EXPECT_FALSE(IsSelected("TEST.EXE", {"*.*"}, door_exclusions));
  EXPECT_FALSE(IsSelected("TEST.NFO", {"*.ans"}, door_exclusions));
  EXPECT_TRUE(IsSelected("TEST.NFO", {}, door_exclusions));
  EXPECT_FALSE(IsSelected("art.ans", {"*.ans"}, {"ART.*"}));
}

}  // namespace
}  // namespace pkunzip
