// pkunzip.exe run as the door runs it: separate argv words, the door's exact
// command tail, on real 1990s archives and on archives made here to attack it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <cctype>
#include <map>

#include "pkunzip_test_support.h"
#include "test_files.h"

namespace pkunzip {
namespace {

using testing::ListDirectory;
using testing::PatchBytes;
using testing::PkunzipPath;
using test_files::ReadWhole;
using testing::RunProgram;
using testing::RunResult;
using test_files::ScratchDirectory;
using testing::WriteWhole;

const std::vector<std::string> kDoorExclusions = {"-x*.exe", "-x*.gif", "-x*.pcx", "-x*.jpg", "-x*.bin", "-o"};

// pkunzip.exe with the door's command tail: exclusions, -o, archive, T, *.ans.
RunResult RunLikeTheDoor(const std::string& archive, const std::string& target,
                         const std::string& spec = "*.ans") {
  std::vector<std::string> argv = {PkunzipPath()};
  argv.insert(argv.end(), kDoorExclusions.begin(), kDoorExclusions.end());
  argv.insert(argv.end(), {archive, target, spec});
  return RunProgram(argv);
}

std::string UnzipMember(const std::string& archive, const std::string& member) {
  const RunResult result = RunProgram({"unzip", "-p", archive, member});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  return result.output;
}

// Makes `archive` from the files (name -> contents) with zip, run inside
// `dir`/src; extra zip options come first.
void MakeZip(const ScratchDirectory& dir, const std::string& archive, const std::map<std::string, std::string>& files,
             const std::vector<std::string>& options = {}) {
  std::vector<std::string> argv = {"zip", "-q"};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(archive);
  for (const auto& [name, contents] : files) {
    WriteWhole(dir / ("src/" + name), contents);
    argv.push_back(name);
  }
  const RunResult made = RunProgram(argv, dir / "src");
  ASSERT_EQ(made.exit_code, 0) << made.output;
}

class RealArchives : public ::testing::TestWithParam<const char*> {};

TEST_P(RealArchives, TheDoorsTailLeavesOnlyTheAnsiMembersWhole) {
  const std::string archive = std::string(QBX_SHARED_ANSI_DIR) + "/archives/" + GetParam();
  if (!std::filesystem::exists(archive)) GTEST_SKIP() << "no shared archive " << archive;
  ScratchDirectory temp;
  const RunResult result = RunLikeTheDoor(archive, temp.Path());
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(ListDirectory(temp.Path()), std::vector<std::string>{"TEST.ANS"});
  EXPECT_EQ(ReadWhole(temp / "TEST.ANS"), UnzipMember(archive, "TEST.ANS"));
}

TEST_P(RealArchives, TheExclusionsHoldBackPicturesAndPrograms) {
  const std::string archive = std::string(QBX_SHARED_ANSI_DIR) + "/archives/" + GetParam();
  if (!std::filesystem::exists(archive)) GTEST_SKIP() << "no shared archive " << archive;
  ScratchDirectory temp;
  const RunResult result = RunLikeTheDoor(archive, temp.Path(), "*.*");
  EXPECT_EQ(result.exit_code, 0) << result.output;
  const std::vector<std::string> expected = {"TEST.ANS", "TEST.ASC", "TEST.BMP", "TEST.CAP", "TEST.DIZ",
                                             "TEST.DOC", "TEST.ME",  "TEST.NFO", "TEST.PNG", "TEST.TXT",
                                             "TEST~1.JPE"};
  ASSERT_EQ(ListDirectory(temp.Path()), expected);
  for (const std::string& name : expected) {
    EXPECT_EQ(ReadWhole(temp / name), UnzipMember(archive, name)) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(ShrunkStoredAndDeflated, RealArchives, ::testing::Values("PKZ80A1.ZIP", "PKZ204EX.ZIP"),
                         [](const auto& info) { return std::string(info.param).substr(0, std::string(info.param).find('.')); });

TEST(Extract, NothingLandsOutsideTheTargetAndOnlyRegularFilesArrive) {
  ScratchDirectory dir;
  std::filesystem::create_directories(dir / "T");
  std::filesystem::create_directories(dir / "outside");
  // "../up.ans" as zip stores it; an absolute name patched in afterwards; a
  // link to a file; and a link to a directory followed by a member that
  // would be written through it.
  WriteWhole(dir / "src/up.ans", "up");
  std::filesystem::create_directories(dir / "src/w");
  ASSERT_EQ(RunProgram({"zip", "-q", "../../pack.zip", "../up.ans"}, dir / "src/w").exit_code, 0);
  MakeZip(dir, "../pack.zip", {{"Xabs/abs.ans", "absolute"}});
  std::filesystem::create_symlink("/etc/passwd", dir / "src/link.ans");
  std::filesystem::create_symlink(dir / "outside", dir / "src/d");
  ASSERT_EQ(RunProgram({"zip", "-q", "-y", "../pack.zip", "link.ans", "d"}, dir / "src").exit_code, 0);
  std::filesystem::remove(dir / "src/d");
  MakeZip(dir, "../pack.zip", {{"d/evil.ans", "through the link"}});
  PatchBytes(dir / "pack.zip", "Xabs/abs.ans", "/abs/abs.ans");

  const RunResult listing = RunProgram({"unzip", "-Z1", dir / "pack.zip"});
  ASSERT_NE(listing.output.find("/abs/abs.ans"), std::string::npos) << listing.output;
  ASSERT_NE(listing.output.find("../up.ans"), std::string::npos) << listing.output;

  const RunResult result = RunLikeTheDoor(dir / "pack.zip", dir / "T");
  EXPECT_EQ(result.exit_code, 1) << result.output;  // the link is reported
  EXPECT_NE(result.output.find("link.ans: a symbolic link, not extracted"), std::string::npos) << result.output;
  EXPECT_EQ(ListDirectory(dir / "T"), (std::vector<std::string>{"ABS.ANS", "EVIL.ANS", "UP.ANS"}));
  for (const std::string& name : ListDirectory(dir / "T")) {
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(dir / ("T/" + name)))) << name;
  }
  EXPECT_EQ(ReadWhole(dir / "T/UP.ANS"), "up");
  EXPECT_EQ(ReadWhole(dir / "T/ABS.ANS"), "absolute");
  EXPECT_EQ(ReadWhole(dir / "T/EVIL.ANS"), "through the link");
  EXPECT_TRUE(ListDirectory(dir / "outside").empty());
  EXPECT_FALSE(std::filesystem::exists(dir / "up.ans"));
  EXPECT_FALSE(std::filesystem::exists("/abs/abs.ans"));
}

TEST(Extract, LongClashingAndNestedNamesAllArriveUnderDosNames) {
  ScratchDirectory dir;
  std::filesystem::create_directories(dir / "T");
  const std::map<std::string, std::string> files = {
      {"verylongname1.ans", "one"}, {"verylongname2.ans", "two"}, {"a.ANS", "lower a"},
      {"A.ans", "upper a"},         {"sub1/same.ans", "first"},   {"sub2/same.ans", "second"},
      {"My Art.ans", "spaced"},     {"x.y.z.ans", "dotted"},      {".hidden.ans", "dot"},
      {"readme.txt", "not ansi"},
  };
  MakeZip(dir, "../names.zip", files);
  const RunResult result = RunLikeTheDoor(dir / "names.zip", dir / "T");
  EXPECT_EQ(result.exit_code, 0) << result.output;
  // Staged names in byte order: ".hidden.ans", "A.ans", "My Art.ans", "a.ANS",
  // "sub1/same.ans", "sub2/same.ans", "verylongname1.ans", ...
  const std::map<std::string, std::string> expected = {
      {"HIDDEN~1.ANS", "dot"},   {"A.ANS", "upper a"},   {"MYART~1.ANS", "spaced"}, {"A~1.ANS", "lower a"},
      {"SAME.ANS", "first"},     {"SAME~1.ANS", "second"}, {"VERYLO~1.ANS", "one"},  {"VERYLO~2.ANS", "two"},
      {"XYZ~1.ANS", "dotted"},
  };
  std::vector<std::string> names;
  for (const auto& [name, contents] : expected) {
    names.push_back(name);
    EXPECT_EQ(ReadWhole(dir / ("T/" + name)), contents) << name;
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(ListDirectory(dir / "T"), names);
}

TEST(Extract, EveryDosNameGoesToItsOwnMemberWhateverTheArchivesOrder) {
  // Stored out of byte order, as names are given in byte order.
  ScratchDirectory dir;
  std::filesystem::create_directories(dir / "T");
  const std::vector<std::string> stored = {"bbbb-long-two.ans", "cccc-long-three.ans", "aaaa-long-one.ans",
                                           "verylongname2.ans", "verylongname1.ans"};
  std::vector<std::string> argv = {"zip", "-q", "../order.zip"};
  for (const std::string& name : stored) {
    WriteWhole(dir / ("src/" + name), "contents of " + name);
    argv.push_back(name);
  }
  ASSERT_EQ(RunProgram(argv, dir / "src").exit_code, 0);
  const RunResult result = RunLikeTheDoor(dir / "order.zip", dir / "T");
  EXPECT_EQ(result.exit_code, 0) << result.output;
  const std::map<std::string, std::string> expected = {
      {"AAAA-L~1.ANS", "aaaa-long-one.ans"}, {"BBBB-L~1.ANS", "bbbb-long-two.ans"},
      {"CCCC-L~1.ANS", "cccc-long-three.ans"}, {"VERYLO~1.ANS", "verylongname1.ans"},
      {"VERYLO~2.ANS", "verylongname2.ans"},
  };
  for (const auto& [dos_name, member] : expected) {
    EXPECT_EQ(ReadWhole(dir / ("T/" + dos_name)), "contents of " + member) << dos_name;
  }
  EXPECT_EQ(ListDirectory(dir / "T").size(), expected.size());
}

// Names already in DOS form go straight into the target; lower-case names
// take the way through the staging directory. Both must hold the same line.
class BothWays : public ::testing::TestWithParam<bool> {
 protected:
  // The member name as stored: "NAME.ANS" straight, "name.ans" staged.
  std::string Stored(const std::string& upper) const {
    if (GetParam()) return upper;
    std::string lower = upper;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
  }
};

TEST_P(BothWays, AnEncryptedMemberIsSkippedWithoutAQuestion) {
  ScratchDirectory dir;
  std::filesystem::create_directories(dir / "T");
  MakeZip(dir, "../pack.zip", {{Stored("OPEN.ANS"), "plain"}});
  MakeZip(dir, "../pack.zip", {{Stored("LOCKED.ANS"), "secret"}}, {"-P", "swordfish"});
  // Standard input stays an open pipe: a question would hang until the alarm.
  const RunResult result = RunLikeTheDoor(dir / "pack.zip", dir / "T");
  EXPECT_EQ(result.exit_code, 1) << result.output;
  EXPECT_NE(result.output.find(Stored("LOCKED.ANS") + ": encrypted, skipped"), std::string::npos) << result.output;
  EXPECT_EQ(ListDirectory(dir / "T"), std::vector<std::string>{"OPEN.ANS"});
  EXPECT_EQ(ReadWhole(dir / "T/OPEN.ANS"), "plain");
}

TEST_P(BothWays, ADamagedMemberIsSkippedAndTheRestArrives) {
  ScratchDirectory dir;
  std::filesystem::create_directories(dir / "T");
  const std::string good(3000, 'g');
  const std::string bad = "BAD-MEMBER-" + std::string(3000, 'b');
  // Stored, so the bytes can be hit.
  MakeZip(dir, "../pack.zip", {{Stored("GOOD.ANS"), good}, {Stored("BAD.ANS"), bad}}, {"-0"});
  PatchBytes(dir / "pack.zip", "BAD-MEMBER-", "BAD-DAMAGE-");
  const RunResult result = RunLikeTheDoor(dir / "pack.zip", dir / "T");
  EXPECT_EQ(result.exit_code, 1) << result.output;
  EXPECT_NE(result.output.find(Stored("BAD.ANS") + ": damaged (fails the CRC check), skipped"), std::string::npos)
      << result.output;
  EXPECT_EQ(ListDirectory(dir / "T"), std::vector<std::string>{"GOOD.ANS"});
  EXPECT_EQ(ReadWhole(dir / "T/GOOD.ANS"), good);
}

TEST_P(BothWays, AReadOnlyMemberArrivesDeletable) {
  ScratchDirectory dir;
  std::filesystem::create_directories(dir / "T");
  WriteWhole(dir / ("src/" + Stored("RO.ANS")), "read only");
  chmod((dir / ("src/" + Stored("RO.ANS"))).c_str(), 0444);
  ASSERT_EQ(RunProgram({"zip", "-q", "../pack.zip", Stored("RO.ANS")}, dir / "src").exit_code, 0);
  const RunResult result = RunLikeTheDoor(dir / "pack.zip", dir / "T");
  EXPECT_EQ(result.exit_code, 0) << result.output;
  struct stat st{};
  ASSERT_EQ(stat((dir / "T/RO.ANS").c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IWUSR, 0u);
}

// A DOS name may begin with '-', which unzip would take for an option.
TEST_P(BothWays, ANameWithALeadingDashIsAName) {
  ScratchDirectory dir;
  std::filesystem::create_directories(dir / "T");
  WriteWhole(dir / ("src/" + Stored("-DASH-.ANS")), "dash");
  ASSERT_EQ(RunProgram({"zip", "-q", "../pack.zip", "./" + Stored("-DASH-.ANS")}, dir / "src").exit_code, 0);
  const RunResult result = RunLikeTheDoor(dir / "pack.zip", dir / "T");
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(ListDirectory(dir / "T"), std::vector<std::string>{"-DASH-.ANS"});
}

INSTANTIATE_TEST_SUITE_P(StraightAndStaged, BothWays, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Straight" : "Staged");
                         });

TEST(Extract, OverwritesOnlyWithDashO) {
  ScratchDirectory dir;
  std::filesystem::create_directories(dir / "T");
  MakeZip(dir, "../pack.zip", {{"test.ans", "new"}});
  WriteWhole(dir / "T/TEST.ANS", "old");
  RunResult result = RunProgram({PkunzipPath(), dir / "pack.zip", dir / "T", "*.ans"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.output.find("TEST.ANS already exists, not overwritten"), std::string::npos) << result.output;
  EXPECT_EQ(ReadWhole(dir / "T/TEST.ANS"), "old");
  result = RunProgram({PkunzipPath(), "-o", dir / "pack.zip", dir / "T", "*.ans"});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(ReadWhole(dir / "T/TEST.ANS"), "new");
}

TEST(Extract, NamesMatchWithoutRegardToCase) {
  ScratchDirectory dir;
  std::filesystem::create_directories(dir / "T");
  MakeZip(dir, "../pack.zip",
          {{"LOUD.ANS", "1"}, {"quiet.ans", "2"}, {"Mixed.AnS", "3"}, {"SETUP.EXE", "MZ"}, {"logo.Gif", "GIF89a"}});
  const RunResult result = RunLikeTheDoor(dir / "pack.zip", dir / "T", "*.*");
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(ListDirectory(dir / "T"), (std::vector<std::string>{"LOUD.ANS", "MIXED.ANS", "QUIET.ANS"}));
}

TEST(Extract, AnArchiveNameWithWildcardCharactersIsTakenLiterally) {
  ScratchDirectory dir;
  std::filesystem::create_directories(dir / "T");
  MakeZip(dir, "../[qBX] pack?.zip", {{"art.ans", "bracketed"}});
  MakeZip(dir, "../q pack1.zip", {{"other.ans", "wrong archive"}});  // what "[qBX] pack?" would also match
  const RunResult result = RunLikeTheDoor(dir / "[qBX] pack?.zip", dir / "T");
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(ListDirectory(dir / "T"), std::vector<std::string>{"ART.ANS"});
}

TEST(Extract, ThePackNameMayLeaveOutDotZip) {
  ScratchDirectory dir;
  std::filesystem::create_directories(dir / "T");
  MakeZip(dir, "../QBX96.ZIP", {{"art.ans", "x"}});
  const RunResult result = RunLikeTheDoor(dir / "QBX96", dir / "T");
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(ListDirectory(dir / "T"), std::vector<std::string>{"ART.ANS"});
}

// unzip gives each file its member's time, from the extended timestamp or,
// without one (-X), the DOS time; the way through unzip's output, where the
// files are made here, must do the same.
TEST(Extract, EveryWayGivesTheFilesTheMembersTime) {
  for (const char* name : {"STRAIGHT.ANS", "through output.ans", "staged/art.ans", "dos time only.ans"}) {
    const bool dos_time = std::string(name).rfind("dos", 0) == 0;
    ScratchDirectory dir;
    std::filesystem::create_directories(dir / "T");
    WriteWhole(dir / ("src/" + std::string(name)), "dated");
    ASSERT_EQ(RunProgram({"touch", "-d", "1996-03-14 15:09:26", dir / ("src/" + std::string(name))}).exit_code, 0);
    ASSERT_EQ(RunProgram({"zip", dos_time ? "-qX" : "-q", "../pack.zip", name}, dir / "src").exit_code, 0);
    const RunResult result = RunProgram({PkunzipPath(), dir / "pack.zip", dir / "T"});
    EXPECT_EQ(result.exit_code, 0) << result.output;
    const std::vector<std::string> arrived = ListDirectory(dir / "T");
    ASSERT_EQ(arrived.size(), 1u) << name;
    struct stat source{};
    struct stat extracted{};
    ASSERT_EQ(stat((dir / ("src/" + std::string(name))).c_str(), &source), 0);
    ASSERT_EQ(stat((dir / ("T/" + arrived[0])).c_str(), &extracted), 0);
    EXPECT_EQ(extracted.st_mtime, source.st_mtime) << name;
  }
}

// Without an extended timestamp the DOS time is local time, in summer too,
// where the zone's offset is not the one of winter: the file made here from
// unzip's output gets the moment that touch meant. touch, zip and
// pkunzip.exe run in a zone with summer time, given by rule so that no zone
// file is needed.
TEST(Extract, ADosTimeIsReadAsLocalTimeInSummerAndWinter) {
  const auto in_zone = [](std::vector<std::string> argv) {
    argv.insert(argv.begin(), {"env", "TZ=CET-1CEST,M3.5.0,M10.5.0/3"});
    return argv;
  };
  for (const char* time : {"1996-01-31 23:59:58", "1996-07-14 23:30:00", "1996-03-31 03:00:00"}) {
    ScratchDirectory dir;
    std::filesystem::create_directories(dir / "T");
    WriteWhole(dir / "src/summer and winter.ans", "dated");
    ASSERT_EQ(RunProgram(in_zone({"touch", "-d", time, dir / "src/summer and winter.ans"})).exit_code, 0);
    ASSERT_EQ(RunProgram(in_zone({"zip", "-qX", "../pack.zip", "summer and winter.ans"}), dir / "src").exit_code, 0);
    const RunResult result = RunProgram(in_zone({PkunzipPath(), dir / "pack.zip", dir / "T"}));
    EXPECT_EQ(result.exit_code, 0) << result.output;
    struct stat source{};
    struct stat extracted{};
    ASSERT_EQ(stat((dir / "src/summer and winter.ans").c_str(), &source), 0);
    ASSERT_EQ(stat((dir / "T/SUMMER~1.ANS").c_str(), &extracted), 0) << time;
    EXPECT_EQ(extracted.st_mtime, source.st_mtime) << time;
  }
}

struct FailureCase {
  const char* what;
  std::vector<std::string> words;  // "@" stands for the scratch directory
  int exit_code;
  const char* message;
};

TEST(Extract, FailuresEndWithAMessageAndLeaveNothing) {
  ScratchDirectory dir;
  std::filesystem::create_directories(dir / "T");
  MakeZip(dir, "../pack.zip", {{"art.ans", "x"}, {"tool.exe", "MZ"}});
  WriteWhole(dir / "notzip.zip", "this is not an archive at all");
  const FailureCase cases[] = {
      {"missing archive", {"@/gone.zip", "@/T", "*.ans"}, 9, "archive @/gone.zip not found"},
      {"a directory as archive", {"@/T", "@/T", "*.ans"}, 9, "not found"},
      {"missing target", {"@/pack.zip", "@/T/none", "*.ans"}, 9, "target directory @/T/none not found"},
      {"missing target with a wildcard", {"@/pack.zip", "@/T[1]", "*.ans"}, 9, "target directory @/T[1] not found"},
      {"not an archive", {"@/notzip.zip", "@/T", "*.ans"}, 3, "not a ZIP archive"},
      {"nothing matches", {"@/pack.zip", "@/T", "*.gif"}, 11, "no files found"},
      {"everything excluded", {"-x*.*", "@/pack.zip", "@/T"}, 11, "no files found"},
      {"bad option", {"-d", "@/pack.zip", "@/T"}, 10, "unknown option -d"},
  };
  for (const FailureCase& c : cases) {
    std::vector<std::string> argv = {PkunzipPath()};
    for (std::string word : c.words) {
      if (word.find('@') != std::string::npos) word.replace(word.find('@'), 1, dir.Path().string());
      argv.push_back(word);
    }
    std::string message = c.message;
    if (message.find('@') != std::string::npos) message.replace(message.find('@'), 1, dir.Path().string());
    const RunResult result = RunProgram(argv, dir.Path());
    EXPECT_EQ(result.exit_code, c.exit_code) << c.what << ": " << result.output;
    EXPECT_NE(result.output.find(message), std::string::npos) << c.what << ": " << result.output;
    EXPECT_TRUE(ListDirectory(dir / "T").empty()) << c.what;
  }
  EXPECT_EQ(ListDirectory(dir.Path()), (std::vector<std::string>{"T", "notzip.zip", "pack.zip", "src"}));
}

}  // namespace
}  // namespace pkunzip
