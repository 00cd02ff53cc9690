/*
 * Checks, on made-up members and files without running unzip, how members are assigned to staging
 * runs and how the staged files are then paired with them. The runs computed first are an input to
 * the matching, so a name stored twice can be told apart by run.
 */
#include "staged_members.h"

#include <gtest/gtest.h>

namespace pkunzip {
namespace {

// Size is 4 here and in File(), so a pair can differ only in path, CRC, link flag or run.
ZipMember Member(const std::string& name, std::uint32_t crc, bool symlink = false) {
  ZipMember member;
  member.name = name;
  member.size = 4;
  member.crc = crc;
  member.symlink = symlink;
  return member;
}

StagedFile File(const std::string& path, std::uint32_t crc, bool second_run = false) {
  StagedFile file;
  file.path = path;
  file.size = 4;
  file.crc = crc;
  file.second_run = second_run;
  return file;
}

TEST(StagedMembers, TheFirstOfANameIsTheFirstRunsAndTheLastTheSecondRuns) {
  const ZipMember members[] = {Member("a", 1), Member("b", 2), Member("a", 3), Member("a", 4)};
  const std::vector<const ZipMember*> selected = {&members[0], &members[1], &members[2], &members[3]};
  // Of three members named "a", index 0 is first, index 3 last, and index 2 falls between; the
  // lone "b" counts as a first.
  EXPECT_EQ(RunsOfMembers(selected, true), (std::vector<StagingRun>{StagingRun::kFirst, StagingRun::kFirst, StagingRun::kBetween, StagingRun::kSecond}));
  // Without a second run the last "a" gets kNone, while the middle one stays kBetween.
  EXPECT_EQ(RunsOfMembers(selected, false), (std::vector<StagingRun>{StagingRun::kFirst, StagingRun::kFirst, StagingRun::kBetween, StagingRun::kNone}));
}

// Paths pair first, whatever the contents; a file at a path no member was
// given stands in for one member of its contents at most, and a link has none.
TEST(StagedMembers, AFileIsOneMembersByItsPathOrElseByItsContents) {
  const ZipMember members[] = {Member("same.ans", 7), Member("odd\x01name.ans", 7), Member("lost.ans", 7),
                               Member("link.ans", 9, true), Member("twice", 5), Member("twice", 6)};
  std::vector<const ZipMember*> selected;
  for (const ZipMember& member : members) selected.push_back(&member);
  const std::vector<StagingRun> runs = RunsOfMembers(selected, true);
  std::vector<StagedFile> files = {File("same.ans", 7), File("rewritten.ans", 7), File("link.ans", 9),
                                   File("twice", 5), File("twice", 6, true)};
  int checksums = 0;
  // The callback counts its calls and reports success each time.
  const StagedMatch match = MatchStagedFiles(selected, runs, files, true, [&](StagedFile&) { return ++checksums > 0; });
  EXPECT_EQ(checksums, 0) << "every file had its CRC";
  // Members 1 and 2 both fit file 1 by contents; the earlier one takes it, leaving 2 with -1.
  EXPECT_EQ(match.file_of_member, (std::vector<int>{0, 1, -1, -1, 3, 4}));
  EXPECT_EQ(match.member_of_file, (std::vector<int>{0, 1, -1, 4, 5}));
}

}  // namespace
}  // namespace pkunzip
