#include "pack_list_file.h"

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "console_testing.h"
#include "spawn_process.h"
#include "test_child.h"
#include "test_files.h"

namespace {

using testing_support::ExitCodeOf;
using testing_support::RowText;
using test_files::ReadWhole;
using Bytes = std::string;

constexpr std::size_t kRecord = sizeof(PackEntry);

PackEntry Entry(const std::string& description, const std::string& path) {
  PackEntry e;
  e.description = description;
  e.path = path;
  return e;
}

// One record as a file holds it, with recognisable bytes behind both lengths.
Bytes Record(const std::string& description, const std::string& path, int description_length = -1) {
  Bytes r(kRecord, '\xA5');
  r[0] = static_cast<char>(description_length < 0 ? description.size() : description_length);
  std::memcpy(&r[1], description.data(), description.size());
  r[61] = static_cast<char>(path.size());
  std::memcpy(&r[62], path.data(), path.size());
  return r;
}

Bytes Records(int count) {
  Bytes all;
  for (int k = 0; k < count; ++k) all += Record("Pack " + std::to_string(k), "C:\\PACKS\\P" + std::to_string(k) + ".ZIP");
  return all;
}

class PackListFileTest : public testing_support::HeadlessConsoleTest {
 protected:
  void WriteFile(const Bytes& bytes, const std::string& name = "packs.dat") {
    std::ofstream(dir_ + "/" + name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::vector<std::string> DirectoryEntries() {
    std::vector<std::string> names;
    DIR* dir = opendir(dir_.c_str());
    while (dirent* e = readdir(dir)) {
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    }
    closedir(dir);
    return names;
  }

  // A list whose every slot holds something, so that what a read empties shows.
  static PackList FullOfGarbage() {
    PackList list;
    for (auto& slot : list) slot = Entry("garbage", "garbage");
    return list;
  }

  const test_files::ScratchDirectory scratch_{"packlist_test.", "/tmp"};
  const std::string dir_ = scratch_.Path(), file_ = dir_ + "/packs.dat";
};

// ---- reading --------------------------------------------------------------

struct ReadCase {
  const char* name;
  Bytes content;
  std::optional<int> exit_code;
  int records;  // how many slots hold the file's records
};

const std::vector<ReadCase> kReadCases = {
    {"ZeroLength", "", std::nullopt, 0},
    {"OneRecord", Records(1), std::nullopt, 1},
    {"ThreeRecords", Records(3), std::nullopt, 3},
    {"ExactlyOneHundred", Records(100), std::nullopt, 100},
    {"OneHundredAndFiftyLoadTheFirstHundred", Records(150), std::nullopt, 100},
    {"ThreeRecordsAndTenBytesEndWithError100", Records(3) + Bytes(10, 'z'), 100, 3},
    {"PartialFirstRecord", Bytes(316, 'z'), 100, 0},
    {"PartialRecordBehindTheHundredthIsNeverRead", Records(100) + Bytes(10, 'z'), std::nullopt, 100},
};

class PackListReadTest : public PackListFileTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(PackListReadTest, LoadsWholeRecordsInOrder) {
  const ReadCase& c = GetParam();
  WriteFile(c.content);
  PackList list = FullOfGarbage();
  EXPECT_EQ(ExitCodeOf([&] { ReadPackList(list, file_); }), c.exit_code);
  for (int k = 0; k < c.records; ++k) {
    EXPECT_EQ(list[k].description.View(), "Pack " + std::to_string(k)) << "slot " << k;
    EXPECT_EQ(list[k].path.View(), "C:\\PACKS\\P" + std::to_string(k) + ".ZIP") << "slot " << k;
  }
  for (std::size_t k = c.records; k < kPackSlots; ++k) {
    EXPECT_TRUE(list[k].description.Empty()) << "slot " << k;
    EXPECT_TRUE(list[k].path.Empty()) << "slot " << k;
  }
  if (c.exit_code) {
    EXPECT_EQ(RowText(1, 1, 34), "Runtime error 100: disk read error");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PackListReadTest, ::testing::ValuesIn(kReadCases),
                         [](const ::testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

TEST_F(PackListFileTest, FilesThatFailTheExistenceTestReadAsAnEmptyList) {
  PackList list = FullOfGarbage();
  ReadPackList(list, file_);  // missing
  for (const auto& slot : list) EXPECT_TRUE(slot.description.Empty() && slot.path.Empty());

  WriteFile(Records(3));
  chmod(file_.c_str(), 0444);
  list = FullOfGarbage();
  ReadPackList(list, file_);
  for (const auto& slot : list) EXPECT_TRUE(slot.description.Empty() && slot.path.Empty());

  mkdir((dir_ + "/dir.dat").c_str(), 0755);
  list = FullOfGarbage();
  ReadPackList(list, dir_ + "/dir.dat");
  for (const auto& slot : list) EXPECT_TRUE(slot.description.Empty());
}

TEST_F(PackListFileTest, OneEmptyRecordLoadsAnEmptySlot) {
  WriteFile(Record("", "C:\\X.ZIP"));
  PackList list = FullOfGarbage();
  ReadPackList(list, file_);
  EXPECT_TRUE(list[0].description.Empty());
  EXPECT_EQ(list[0].path.View(), "C:\\X.ZIP");
  EXPECT_TRUE(list[1].description.Empty());
}

TEST_F(PackListFileTest, ADescriptionLengthAbove60IsReadAs60) {
  const std::string description(60, 'd');
  WriteFile(Record(description, "C:\\X.ZIP", 200) + Record("next", "C:\\Y.ZIP"));
  PackList list;
  ReadPackList(list, file_);
  EXPECT_EQ(list[0].description.length, 60);
  EXPECT_EQ(list[0].description.View(), description);
  EXPECT_EQ(list[0].path.View(), "C:\\X.ZIP");
  EXPECT_EQ(list[1].description.View(), "next");
}

TEST_F(PackListFileTest, TheBytesBehindTheLengthsAreKeptAsRead) {
  WriteFile(Record("abc", "C:\\X.ZIP"));
  PackList list;
  ReadPackList(list, file_);
  EXPECT_EQ(list[0].description.chars[3], '\xA5');
  EXPECT_EQ(list[0].path.chars[254], '\xA5');
}

// ---- saving -----------------------------------------------------------------

TEST_F(PackListFileTest, SavingKeepsFilledSlotsBehindAHole) {
  PackList list;
  for (int k = 0; k <= 4; ++k) list[k] = Entry("Pack " + std::to_string(k), "C:\\P" + std::to_string(k) + ".ZIP");
  list[5].path = "C:\\FORGOTTEN.ZIP";  // an empty slot keeps whatever its path holds
  list[6] = Entry("Pack 6", "C:\\P6.ZIP");
  ASSERT_EQ(WritePackList(list, file_), 0);

  const Bytes saved = ReadWhole(file_);
  ASSERT_EQ(saved.size(), 7 * kRecord);
  for (int k = 0; k < 7; ++k) {
    EXPECT_EQ(0, std::memcmp(saved.data() + k * kRecord, &list[k], kRecord)) << "record " << k;
  }
  EXPECT_EQ(saved[5 * kRecord], 0);  // record 5 is an empty one

  PackList back = FullOfGarbage();
  ReadPackList(back, file_);
  EXPECT_EQ(back[6].description.View(), "Pack 6");
  EXPECT_TRUE(back[5].description.Empty());
  EXPECT_TRUE(back[7].description.Empty());
}

struct SaveCase {
  const char* name;
  std::vector<int> filled;
  std::size_t records;
};

const std::vector<SaveCase> kSaveCases = {
    {"EmptyListIsOneRecord", {}, 1},
    {"OnlySlot0", {0}, 1},
    {"Slot0EmptyThenThree", {1, 2, 3}, 4},
    {"OnlyTheLastSlot", {99}, 100},
    {"EveryOtherSlot", {0, 2, 4, 6, 8, 10}, 11},
};

class PackListSaveTest : public PackListFileTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(PackListSaveTest, SavesSlot0ToTheLastFilledSlot) {
  const SaveCase& c = GetParam();
  PackList list;
  for (int k : c.filled) list[k] = Entry("Pack " + std::to_string(k), std::string("P").append(std::to_string(k)));
  ASSERT_EQ(WritePackList(list, file_), 0);
  const Bytes saved = ReadWhole(file_);
  ASSERT_EQ(saved.size(), c.records * kRecord);
  EXPECT_EQ(0, std::memcmp(saved.data(), list.data(), saved.size()));
}

INSTANTIATE_TEST_SUITE_P(Cases, PackListSaveTest, ::testing::ValuesIn(kSaveCases),
                         [](const ::testing::TestParamInfo<SaveCase>& info) { return info.param.name; });

TEST_F(PackListFileTest, AFullListIsOneHundredRecords) {
  PackList list;
  for (std::size_t k = 0; k < kPackSlots; ++k) list[k] = Entry(std::string(60, 'a' + k % 26), std::string(255, 'p'));
  ASSERT_EQ(WritePackList(list, file_), 0);
  EXPECT_EQ(ReadWhole(file_).size(), 100 * kRecord);
  PackList back;
  ReadPackList(back, file_);
  EXPECT_EQ(0, std::memcmp(back.data(), list.data(), sizeof(PackList)));
}

TEST_F(PackListFileTest, SavingReplacesTheOldListAndLeavesNoOtherFile) {
  WriteFile(Records(50));
  chmod(file_.c_str(), 0640);
  PackList list;
  list[0] = Entry("Only", "C:\\ONLY.ZIP");
  ASSERT_EQ(WritePackList(list, file_), 0);
  EXPECT_EQ(ReadWhole(file_).size(), kRecord);
  EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{"packs.dat"});
  struct stat st;
  ASSERT_EQ(stat(file_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(PackListFileTest, ANewListGetsTheUsualPermissions) {
  const mode_t mask = umask(022);
  PackList list;
  EXPECT_EQ(WritePackList(list, file_), 0);
  umask(mask);
  struct stat st;
  ASSERT_EQ(stat(file_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(PackListFileTest, AReadOnlyListIsNeverReplaced) {
  const Bytes old = Records(3);
  WriteFile(old);
  chmod(file_.c_str(), 0444);
  PackList list;
  list[0] = Entry("New", "C:\\NEW.ZIP");
  EXPECT_EQ(WritePackList(list, file_), 5);
  EXPECT_EQ(ReadWhole(file_), old);
  EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{"packs.dat"});
}

TEST_F(PackListFileTest, ADirectoryInThePlaceOfTheListIsNotReplaced) {
  mkdir(file_.c_str(), 0755);
  PackList list;
  EXPECT_EQ(WritePackList(list, file_), 5);
  struct stat st;
  ASSERT_EQ(stat(file_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(PackListFileTest, AFullDiskLeavesTheOldListWhole) {
  const Bytes old = Records(2);
  WriteFile(old);
  PackList list;
  for (int k = 0; k < 10; ++k) list[k] = Entry("New " + std::to_string(k), "N");

  // A file size limit below the new list stands in for a disk that fills up.
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  small.rlim_cur = 1000;
  auto* old_handler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int result = WritePackList(list, file_);
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, old_handler);

  EXPECT_EQ(result, 101);
  EXPECT_EQ(ReadWhole(file_), old);
  EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{"packs.dat"});
}

// The save as a user who may write packs.dat but not its directory: in a
// child that, when started as the superuser, becomes nobody (65534), who owns
// the list; otherwise as this user with the directory made read-only. A
// `size_limit` of files (bytes) stands in for a disk that fills up;
// `children_ignored`: as a program started with SIGCHLD ignored.
int SaveAsUserWithoutTheDirectory(const PackList& list, const std::string& file, const std::string& dir,
                                  rlim_t size_limit = RLIM_INFINITY, bool children_ignored = false) {
  const bool superuser = geteuid() == 0;
  if (superuser) {
    chmod(dir.c_str(), 0755);
    if (access(file.c_str(), F_OK) == 0 && chown(file.c_str(), 65534, 65534) != 0) return -1;
  } else {
    chmod(dir.c_str(), 0555);
  }
  const pid_t child = platform::ForkRunning([&] {
    if (superuser && (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)) return 250;
    const struct rlimit limit = {size_limit, size_limit};
    signal(SIGXFSZ, SIG_IGN);
    if (children_ignored) signal(SIGCHLD, SIG_IGN);
    if (size_limit != RLIM_INFINITY && setrlimit(RLIMIT_FSIZE, &limit) != 0) return 251;
    return WritePackList(list, file);
  });
  const int code = test_child::WaitOrKill(child, std::chrono::seconds(60)).ExitCode();
  chmod(dir.c_str(), 0755);
  return code;
}

TEST_F(PackListFileTest, AListThatMayBeWrittenInADirectoryThatMayNotIsSavedInPlace) {
  const struct {
    const char* name;
    bool exists;
    mode_t mode;
    int result;
  } cases[] = {
      {"writable list", true, 0640, 0},
      {"read-only list", true, 0444, 5},
      {"no list yet", false, 0, 5},
  };
  const Bytes old = Records(3);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    unlink(file_.c_str());
    if (c.exists) {
      WriteFile(old);
      chmod(file_.c_str(), c.mode);
    }
    PackList list;
    list[0] = Entry("Saved in place", "C:\\HERE.ZIP");
    list[4] = Entry("Fifth", "C:\\FIFTH.ZIP");
    EXPECT_EQ(SaveAsUserWithoutTheDirectory(list, file_, dir_), c.result);
    if (c.result == 0) {
      EXPECT_EQ(ReadWhole(file_).size(), 5 * kRecord);
      PackList back;
      ReadPackList(back, file_);
      EXPECT_EQ(back[0].description.View(), "Saved in place");
      EXPECT_EQ(back[4].path.View(), "C:\\FIFTH.ZIP");
      struct stat st;
      ASSERT_EQ(stat(file_.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, c.mode) << "the same file, written in place";
    } else if (c.exists) {
      EXPECT_EQ(ReadWhole(file_), old);
    }
    EXPECT_EQ(DirectoryEntries(), (c.exists ? std::vector<std::string>{"packs.dat"} : std::vector<std::string>{}));
  }
}

// Longer, shorter or as long as the old list: in place the file ends up with
// exactly the bytes a save beside it makes, nothing of the old list behind
// them; also in a program started with SIGCHLD ignored, where the writer's
// end would otherwise go unseen.
TEST_F(PackListFileTest, InPlaceTheFileHoldsExactlyTheNewList) {
  const struct {
    const char* name;
    int old_records;
    int new_records;
    bool children_ignored;
  } cases[] = {{"longer", 1, 5, false},
               {"shorter", 60, 2, false},
               {"as long", 3, 3, false},
               {"one record of a hundred", 100, 1, false},
               {"SIGCHLD ignored", 2, 4, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(Records(c.old_records));
    PackList list;
    for (int k = 0; k < c.new_records; ++k) list[k] = Entry("New " + std::to_string(k), "C:\\N" + std::to_string(k));
    ASSERT_EQ(SaveAsUserWithoutTheDirectory(list, file_, dir_, RLIM_INFINITY, c.children_ignored), 0);
    EXPECT_EQ(ReadWhole(file_), Bytes(reinterpret_cast<const char*>(list.data()), c.new_records * kRecord));
    EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{"packs.dat"});
  }
}

// A file size limit lets the one write in only part of the way (where the
// room reserved beforehand does not tell): the old bytes go back.
TEST_F(PackListFileTest, InPlaceAWriteThatStopsHalfWayLeavesTheOldListWhole) {
  const Bytes old = Records(2);
  WriteFile(old);
  PackList list;
  for (int k = 0; k < 10; ++k) list[k] = Entry("New " + std::to_string(k), "N");
  EXPECT_EQ(SaveAsUserWithoutTheDirectory(list, file_, dir_, 1000), 101);
  EXPECT_EQ(ReadWhole(file_), old);
  EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{"packs.dat"});
}

// What saves killed between naming their new list and the rename left: only
// those of programs that no longer run are removed, and nothing else.
TEST_F(PackListFileTest, LeftoversOfSavesWhoseProgramEndedAreRemoved) {
  const pid_t ended = platform::ForkRunning([] { return 0; });
  ASSERT_GT(ended, 0);
  waitpid(ended, nullptr, 0);
  const std::string gone = std::to_string(ended), running = std::to_string(getpid());
  const std::vector<std::string> removed = {"packs.dat.new" + gone + "-0", "packs.dat.new" + gone + "-7",
                                            "packs.dat.new" + gone + "-Ab3xYz"};
  const std::vector<std::string> kept = {"other.dat.new" + gone + "-0", "packs.dat.new" + running + "-0",
                                         "packs.dat.new" + gone, "packs.dat.new-0", "packs.dat.newer",
                                         "packs.dat.new" + gone + "x-0", "packs.dat.new" + gone + "-",
                                         "packs.dat"};
  for (const auto& names : {removed, kept}) {
    for (const std::string& name : names) WriteFile(Records(1), name);
  }
  mkdir((dir_ + "/packs.dat.new" + gone + "-1").c_str(), 0755);  // not a file: stays

  RemoveSaveLeftovers(file_);
  std::vector<std::string> expected = kept;
  expected.push_back("packs.dat.new" + gone + "-1");
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> left = DirectoryEntries();
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, expected);
}

TEST_F(PackListFileTest, AMissingDirectoryIsReported) {
  PackList list;
  EXPECT_NE(WritePackList(list, dir_ + "/nowhere/packs.dat"), 0);
}

TEST_F(PackListFileTest, AListBehindASymbolicLinkIsSavedThroughIt) {
  WriteFile(Records(2), "real.dat");
  ASSERT_EQ(symlink("real.dat", file_.c_str()), 0);
  PackList list;
  list[0] = Entry("Through the link", "C:\\L.ZIP");
  ASSERT_EQ(WritePackList(list, file_), 0);
  struct stat st;
  ASSERT_EQ(lstat(file_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadWhole(dir_ + "/real.dat").size(), kRecord);
  PackList back;
  ReadPackList(back, file_);
  EXPECT_EQ(back[0].description.View(), "Through the link");
}

}  // namespace
