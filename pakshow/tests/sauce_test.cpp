#include "sauce.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "test_files.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A file whose every byte tells its offset, ending in a SAUCE record with
// `comment_lines` in its Comments field.
Bytes ArtFile(std::size_t size, std::uint8_t comment_lines, const char* id = "SAUCE", const char* title = "Title") {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i % 251 + 1);
  if (size >= 128) {
    std::uint8_t* record = bytes.data() + size - 128;
    std::memcpy(record, id, 5);
    std::memset(record + kSauceTitleOffset, ' ', kSauceTitleSize);
    std::memcpy(record + kSauceTitleOffset, title, std::strlen(title));
    record[kSauceCommentsOffset] = comment_lines;
  }
  return bytes;
}

int OpenDescriptors() {
  int count = 0;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  while (readdir(dir) != nullptr) ++count;
  closedir(dir);
  return count;
}

bool AllZero(const std::uint8_t* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] != 0) return false;
  }
  return true;
}

class SauceTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearSauce(); }
  void TearDown() override { ClearSauce(); }

  std::string Write(const std::string& name, const Bytes& bytes) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  const test_files::ScratchDirectory scratch_{"sauce_test.", "/tmp"};
  const std::string dir_ = scratch_.Path();
};

struct SauceCase {
  const char* name;
  std::size_t size;
  std::uint8_t comment_lines;
  const char* id;
  bool found;
  std::size_t comments_from_end;  // where SauceComments starts, counted back from the end
  std::size_t comments_read;      // how many bytes of SauceComments come from the file
};

const std::vector<SauceCase> kSauceCases = {
    {"Exactly128Bytes", 128, 0, "SAUCE", true, 0, 0},
    {"LowerCaseId", 128, 0, "sauce", false, 0, 0},
    {"OtherId", 2000, 0, "SAUCF", false, 0, 0},
    {"ShorterThanARecord", 127, 0, "SAUCE", false, 0, 0},
    {"EmptyFile", 0, 0, "SAUCE", false, 0, 0},
    {"NoComments", 2000, 0, "SAUCE", true, 0, 0},
    {"ThreeCommentLines", 2000, 3, "SAUCE", true, 325, 197},
    {"TwelveCommentLinesReadTen", 2000, 12, "SAUCE", true, 901, 645},
    {"TenCommentLinesFillTheBuffer", 2000, 10, "SAUCE", true, 773, 645},
    {"BlockExactlyAtTheStart", 128 + 5 + 64, 1, "SAUCE", true, 197, 69},
    {"CommentsBeyondTheStartOfAShortFile", 300, 255, "SAUCE", true, 0, 0},
    {"OneLineTooManyForTheFile", 128 + 5 + 63, 1, "SAUCE", true, 0, 0},
};

class SauceCaseTest : public SauceTest, public ::testing::WithParamInterface<SauceCase> {};

TEST_P(SauceCaseTest, ReadsRecordAndCommentBlockFromTheEnd) {
  const SauceCase& c = GetParam();
  const Bytes file = ArtFile(c.size, c.comment_lines, c.id);
  const std::string path = Write("ART.ANS", file);
  // Something left over from a file before must not survive.
  std::memset(SauceRecord, 0xEE, sizeof(SauceRecord));
  std::memset(SauceComments, 0xEE, sizeof(SauceComments));
  const int descriptors = OpenDescriptors();

  EXPECT_EQ(ReadSauce(CountedString<255>(path)), c.found);

  EXPECT_EQ(OpenDescriptors(), descriptors) << "the file was left open";
  if (c.found) {
    EXPECT_EQ(0, std::memcmp(SauceRecord, file.data() + c.size - 128, 128));
  }
  if (c.comments_read > 0) {
    EXPECT_EQ(0, std::memcmp(SauceComments, file.data() + c.size - c.comments_from_end, c.comments_read));
  }
  EXPECT_TRUE(AllZero(SauceComments + c.comments_read, sizeof(SauceComments) - c.comments_read));
}

INSTANTIATE_TEST_SUITE_P(Cases, SauceCaseTest, ::testing::ValuesIn(kSauceCases),
                         [](const ::testing::TestParamInfo<SauceCase>& info) { return info.param.name; });

TEST_F(SauceTest, FilesThatCannotBeOpenedGiveFalseWithZeroedBuffers) {
  mkdir((dir_ + "/SUB").c_str(), 0755);
  for (const std::string& name : {std::string(), dir_ + "/MISSING.ANS", dir_ + "/SUB", dir_ + "/NODIR/A.ANS"}) {
    std::memset(SauceRecord, 0xEE, sizeof(SauceRecord));
    std::memset(SauceComments, 0xEE, sizeof(SauceComments));
    EXPECT_FALSE(ReadSauce(CountedString<255>(name))) << name;
    EXPECT_TRUE(AllZero(SauceRecord, sizeof(SauceRecord))) << name;
    EXPECT_TRUE(AllZero(SauceComments, sizeof(SauceComments))) << name;
  }
}

TEST_F(SauceTest, AReadOnlyFileIsRead) {
  const std::string path = Write("RO.ANS", ArtFile(500, 0));
  chmod(path.c_str(), 0444);
  EXPECT_TRUE(ReadSauce(CountedString<255>(path)));
}

TEST_F(SauceTest, TwoCallsInARowStartFromZeroedBuffers) {
  const std::string first = Write("FIRST.ANS", ArtFile(2000, 3, "SAUCE", "First title"));
  const std::string second = Write("SECOND.ANS", ArtFile(600, 0, "SAUCE", "Second"));
  ASSERT_TRUE(ReadSauce(CountedString<255>(first)));
  ASSERT_FALSE(AllZero(SauceComments, 197));

  ASSERT_TRUE(ReadSauce(CountedString<255>(second)));
  EXPECT_TRUE(AllZero(SauceComments, sizeof(SauceComments)));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(SauceRecord + kSauceTitleOffset), 7), "Second ");

  const std::string plain = Write("PLAIN.TXT", Bytes(300, 'a'));
  EXPECT_FALSE(ReadSauce(CountedString<255>(plain)));
  EXPECT_TRUE(AllZero(SauceComments, sizeof(SauceComments)));
}

TEST_F(SauceTest, NamesOfEveryLengthACountedStringHoldsAreTaken) {
  // Far longer than any DOS path: deep Linux temporary directories must work.
  std::string sub = dir_;
  while (sub.size() < 200) {
    sub += "/deeper";
    ASSERT_EQ(::mkdir(sub.c_str(), 0755), 0);
  }
  const std::string name = sub.substr(dir_.size() + 1) + "/" + std::string(254 - sub.size(), 'L');
  const std::string longest = Write(name, ArtFile(500, 0));
  ASSERT_EQ(longest.size(), 255u);
  EXPECT_TRUE(ReadSauce(CountedString<255>(longest)));
}

TEST_F(SauceTest, ANulInTheNameEndsTheNameHandedToTheSystem) {
  const std::string path = Write("ART.ANS", ArtFile(500, 0));
  const std::string with_nul = path + std::string("\0.BAK", 5);
  EXPECT_TRUE(ReadSauce(CountedString<255>(with_nul)));
}

TEST(SauceRealArt, TitlesAndAuthorsOfPublishedArt) {
  const std::string dir = std::string(QBX_SHARED_ANSI_DIR) + "/art/";
  if (access(dir.c_str(), R_OK) != 0) GTEST_SKIP() << "no real ANSI art at " << dir;
  struct RealCase {
    const char* file;
    bool found;
    const char* title;
    const char* author;
  };
  const RealCase cases[] = {
      {"LD-AF1.ANS", true, "After Forever", "Lord Jazz"},
      {"ga-bisle.ans", true, "Blood Island", "Gossamer Axe"},
      {"test3.ans", true, "Test", "Brian"},
      {"cl!-al02.ans", false, "", ""},
      {"e-killa.ans", false, "", ""},
  };
  for (const RealCase& c : cases) {
    ASSERT_EQ(ReadSauce(CountedString<255>(dir + c.file)), c.found) << c.file;
    if (!c.found) continue;
    const std::string title(reinterpret_cast<const char*>(SauceRecord + kSauceTitleOffset), kSauceTitleSize);
    const std::string author(reinterpret_cast<const char*>(SauceRecord + kSauceAuthorOffset), kSauceAuthorSize);
    EXPECT_EQ(title.substr(0, title.find_last_not_of(' ') + 1), c.title) << c.file;
    EXPECT_EQ(author.substr(0, author.find_last_not_of(' ') + 1), c.author) << c.file;
  }
  // test3.ans carries one comment line: its block begins with the comment ID.
  ASSERT_TRUE(ReadSauce(CountedString<255>(dir + "test3.ans")));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(SauceComments), 5), "COMNT");
  EXPECT_TRUE(AllZero(SauceComments + 69, sizeof(SauceComments) - 69));
}

}  // namespace
