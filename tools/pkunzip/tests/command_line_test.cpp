#include "command_line.h"

#include <gtest/gtest.h>

namespace pkunzip {
namespace {

bool OnlyTempIsADirectory(const std::string& path) { return path == "/tmp/door" || path == "dir*"; }

struct ParseCase {
  const char* what;
  std::vector<std::string> words;
  bool ok;
  std::vector<std::string> exclusions;
  bool overwrite;
  std::string archive;
  std::string target;
  std::vector<std::string> specs;
};

TEST(ParseCommandLine, Table) {
  const ParseCase cases[] = {
      {"the door's command tail",
       {"-x*.exe", "-x*.gif", "-x*.pcx", "-x*.jpg", "-x*.bin", "-o", "/packs/QBX.ZIP", "/tmp/door", "*.ans"},
       true, {"*.exe", "*.gif", "*.pcx", "*.jpg", "*.bin"}, true, "/packs/QBX.ZIP", "/tmp/door", {"*.ans"}},
      {"options in capitals and after the names",
       {"PACK.ZIP", "/tmp/door", "-O", "-X*.NFO", "*.ANS", "*.ASC"},
       true, {"*.NFO"}, true, "PACK.ZIP", "/tmp/door", {"*.ANS", "*.ASC"}},
      {"*.* is every file, as on DOS", {"-x*.*", "PACK.ZIP", "/tmp/door", "*.*"}, true, {"*"}, false, "PACK.ZIP",
       "/tmp/door", {"*"}},
      {"archive alone", {"PACK.ZIP"}, true, {}, false, "PACK.ZIP", ".", {}},
      {"a missing target stays a target", {"PACK.ZIP", "/tmp/gone"}, true, {}, false, "PACK.ZIP", "/tmp/gone", {}},
      {"a word with a wildcard is a spec", {"PACK.ZIP", "*.ans", "*.diz"}, true, {}, false, "PACK.ZIP", ".",
       {"*.ans", "*.diz"}},
      {"unless it is a directory", {"PACK.ZIP", "dir*", "*.ans"}, true, {}, false, "PACK.ZIP", "dir*", {"*.ans"}},
      {"a trailing slash makes a target", {"PACK.ZIP", "out*/", "*.ans"}, true, {}, false, "PACK.ZIP", "out*/",
       {"*.ans"}},
      {"so does any slash, even with a wildcard", {"PACK.ZIP", "/tmp/door[1]", "*.ans"}, true, {}, false,
       "PACK.ZIP", "/tmp/door[1]", {"*.ans"}},
      {"a lone dash is a name", {"-", "/tmp/door"}, true, {}, false, "-", "/tmp/door", {}},
      {"no archive", {"-o"}, false, {}, false, "", "", {}},
      {"nothing at all", {}, false, {}, false, "", "", {}},
      {"-x without a spec", {"-x", "PACK.ZIP"}, false, {}, false, "", "", {}},
      {"unknown option", {"-d", "PACK.ZIP"}, false, {}, false, "", "", {}},
      {"-o with more letters", {"-ov", "PACK.ZIP"}, false, {}, false, "", "", {}},
  };
  for (const ParseCase& c : cases) {
    const ParseResult got = ParseCommandLine(c.words, OnlyTempIsADirectory);
    ASSERT_EQ(got.ok, c.ok) << c.what << ": " << got.error;
    if (!c.ok) {
      EXPECT_FALSE(got.error.empty()) << c.what;
      continue;
    }
    EXPECT_EQ(got.command.exclusions, c.exclusions) << c.what;
    EXPECT_EQ(got.command.overwrite, c.overwrite) << c.what;
    EXPECT_EQ(got.command.archive, c.archive) << c.what;
    EXPECT_EQ(got.command.target, c.target) << c.what;
    EXPECT_EQ(got.command.specs, c.specs) << c.what;
  }
}

}  // namespace
}  // namespace pkunzip
