#include <gtest/gtest.h>

#include <filesystem>

#include "extraction.h"
#include "pkunzip_test_support.h"
#include "test_files.h"

namespace pkunzip {
namespace {

ZipMember File(const std::string& name) {
  ZipMember member;
  member.name = name;
  return member;
}

struct DirectCase {
  const char* what;
  std::vector<ZipMember> members;
  bool direct;
};

TEST(DirectMembers, OnlyWhenEveryMemberAlreadyHasItsDosName) {
  ZipMember link = File("LINK.ANS");
  link.symlink = true;
  ZipMember folder = File("ART/");
  folder.directory = true;
  const DirectCase cases[] = {
      {"a pack of the time", {File("TEST.ANS"), File("FILE_ID.DIZ"), File("-DASH-.ANS")}, true},
      {"a folder entry the specs do not take", {File("TEST.ANS"), folder}, true},
      {"lower case", {File("TEST.ANS"), File("test2.ans")}, false},
      {"a folder", {File("TEST.ANS"), File("ART/TEST2.ANS")}, false},
      {"a DOS folder", {File("ART\\TEST2.ANS")}, false},
      {"too long", {File("VERYLONGNAME.ANS")}, false},
      {"stored twice", {File("TEST.ANS"), File("TEST.ANS")}, false},
      {"a link", {File("TEST.ANS"), link}, false},
      {"already in the target", {File("OLD.ANS")}, false},
  };
  test_files::ScratchDirectory target;
  testing::WriteWhole(target / "OLD.ANS", "left over");
  for (const DirectCase& c : cases) {
    Command command;
    command.target = target.Path();
    command.specs = {"*.ans"};
    std::vector<const ZipMember*> selected;
    for (const ZipMember& member : c.members) {
      if (!member.directory) selected.push_back(&member);
    }
    Messages messages(-1);  // DirectMembers says nothing
    const Extraction extraction{command, "PACK.ZIP", -1, c.members, selected, messages};
    EXPECT_EQ(DirectMembers(extraction).has_value(), c.direct) << c.what;
  }
}

TEST(DirectMembers, NotWhenTheSpecsTakeAFolderEntry) {
  ZipMember folder = File("ART/");
  folder.directory = true;
  const std::vector<ZipMember> members = {File("TEST.ANS"), folder};
  test_files::ScratchDirectory target;
  Command command;
  command.target = target.Path();  // no specs: every member, the folder too
  Messages messages(-1);
  const Extraction extraction{command, "PACK.ZIP", -1, members, {&members[0]}, messages};
  EXPECT_FALSE(DirectMembers(extraction).has_value());
}

}  // namespace
}  // namespace pkunzip
