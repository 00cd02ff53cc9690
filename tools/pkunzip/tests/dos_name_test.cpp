#include "dos_name.h"

#include <gtest/gtest.h>

#include <set>

namespace pkunzip {
namespace {

struct ShortCase {
  const char* name;
  const char* stem;
  const char* extension;
  bool exact;
};

TEST(ShortNameOf, SplitsUpperCasesAndCleans) {
  const ShortCase cases[] = {
      {"TEST.ANS", "TEST", "ANS", true},
      {"test.ans", "TEST", "ANS", true},
      {"README", "README", "", true},
      {"TEST~1.JPE", "TEST~1", "JPE", true},
      {"12345678.123", "12345678", "123", true},
      {"123456789.ANS", "123456789", "ANS", false},  // stem too long
      {"ART.ANSI", "ART", "ANSI", false},            // extension too long
      {"My Art.ans", "MYART", "ANS", false},         // space dropped
      {"x.y.z.ans", "XYZ", "ANS", false},            // inner dots dropped
      {".hidden.ans", "HIDDEN", "ANS", false},       // never a leading dot
      {".ans", "ANS", "", false},                    // the dot goes with the leading dots
      {"...", "_", "", false},                       // nothing left of the stem
      {"NAME.", "NAME", "", false},
      {"a+b=c.ans", "A_B_C", "ANS", false},
      {"caf\xC3\xA9.ans", "CAF__", "ANS", false},    // bytes DOS does not take here
      {"", "_", "", false},
  };
  for (const ShortCase& c : cases) {
    const ShortName got = ShortNameOf(c.name);
    EXPECT_EQ(got.stem, c.stem) << c.name;
    EXPECT_EQ(got.extension, c.extension) << c.name;
    EXPECT_EQ(got.exact, c.exact) << c.name;
  }
}

TEST(IsDosName, HoldsForTheNamesThatAreAlreadyTheirOwnDosName) {
  const std::pair<const char*, bool> cases[] = {
      {"TEST.ANS", true},    {"README", true},        {"TEST~1.JPE", true},   {"12345678.123", true},
      {"A", true},           {"test.ans", false},     {"Test.ANS", false},    {"123456789.ANS", false},
      {"ART.ANSI", false},   {"MY ART.ANS", false},   {"X.Y.ANS", false},     {".HIDDEN", false},
      {"NAME.", false},      {"A+B.ANS", false},      {"DIR/ART.ANS", false}, {"DIR\\ART.ANS", false},
      {"", false},
  };
  for (const auto& [name, expected] : cases) {
    EXPECT_EQ(IsDosName(name), expected) << name;
    const ShortName whole = ShortNameOf(name);
    EXPECT_EQ(whole.exact && name == (whole.extension.empty() ? whole.stem : whole.stem + "." + whole.extension),
              expected)
        << name;
  }
}

struct AssignCase {
  const char* what;
  std::vector<std::string> names;
  std::vector<std::string> expected;
};

TEST(AssignDosNames, KeepsFittingNamesAndGivesOthersAFreeTail) {
  const AssignCase cases[] = {
      {"fitting names stay", {"TEST.ANS", "zx-korv.ans"}, {"TEST.ANS", "ZX-KORV.ANS"}},
      {"long names", {"verylongname1.ans", "verylongname2.ans"}, {"VERYLO~1.ANS", "VERYLO~2.ANS"}},
      {"clash in case", {"A.ans", "a.ANS"}, {"A.ANS", "A~1.ANS"}},
      {"a fitting name keeps its tail from a long one",
       {"verylongname.ans", "VERYLO~1.ANS"},
       {"VERYLO~2.ANS", "VERYLO~1.ANS"}},
      {"extension cut", {"picture.jpeg", "picture.jpe"}, {"PICTUR~1.JPE", "PICTURE.JPE"}},
      {"no extension", {"longfilename"}, {"LONGFI~1"}},
      {"short stem clash", {"x.ans", "X.ANS", "x.Ans"}, {"X.ANS", "X~1.ANS", "X~2.ANS"}},
  };
  for (const AssignCase& c : cases) {
    const std::vector<std::optional<std::string>> got = AssignDosNames(c.names);
    ASSERT_EQ(got.size(), c.expected.size()) << c.what;
    for (std::size_t i = 0; i < got.size(); ++i) {
      ASSERT_TRUE(got[i].has_value()) << c.what;
      EXPECT_EQ(*got[i], c.expected[i]) << c.what << ", name " << c.names[i];
    }
  }
}

TEST(AssignDosNames, TailsGrowIntoTheStemAndStayUnique) {
  std::vector<std::string> names;
  for (int i = 0; i < 1200; ++i) names.push_back("samename" + std::to_string(i) + ".ans");
  const std::vector<std::optional<std::string>> got = AssignDosNames(names);
  std::set<std::string> seen;
  for (const std::optional<std::string>& name : got) {
    ASSERT_TRUE(name.has_value());
    EXPECT_LE(name->size(), 12u) << *name;
    EXPECT_TRUE(seen.insert(*name).second) << *name;
  }
  EXPECT_EQ(*got[0], "SAMENA~1.ANS");
  EXPECT_EQ(*got[9], "SAMEN~10.ANS");
  EXPECT_EQ(*got[999], "SAM~1000.ANS");
}

}  // namespace
}  // namespace pkunzip
