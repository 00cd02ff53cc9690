#include "test_files.h"
#include "zip_directory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>

#include "pkunzip_test_support.h"

namespace pkunzip {
namespace {

using test_files::ReadWhole;
using testing::RunProgram;
using test_files::ScratchDirectory;
using testing::WriteWhole;

std::optional<std::vector<ZipMember>> ReadDirectoryOf(const std::string& path, std::string& error) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return std::nullopt;
  std::optional<std::vector<ZipMember>> members = ReadZipDirectory(fd, error);
  close(fd);
  return members;
}

std::uint32_t Crc(const std::string& data) {
  return static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

TEST(ReadZipDirectory, KnowsEveryKindOfMember) {
  ScratchDirectory dir;
  WriteWhole(dir / "src/art.ans", "\x1B[1;34mqBX\r\n");
  WriteWhole(dir / "src/sub/deep.ans", std::string(5000, 'x'));
  WriteWhole(dir / "src/secret.ans", "hidden");
  std::filesystem::create_symlink("/etc/passwd", dir / "src/link.ans");
  ASSERT_EQ(RunProgram({"zip", "-q", "-r", "-y", "../plain.zip", "art.ans", "sub", "link.ans"}, dir / "src").exit_code, 0);
  ASSERT_EQ(RunProgram({"zip", "-q", "-P", "pw", "../plain.zip", "secret.ans"}, dir / "src").exit_code, 0);

  std::string error;
  const auto members = ReadDirectoryOf(dir / "plain.zip", error);
  ASSERT_TRUE(members.has_value()) << error;
  ASSERT_EQ(members->size(), 5u);
  const ZipMember& art = (*members)[0];
  EXPECT_EQ(art.name, "art.ans");
  EXPECT_EQ(art.size, 12u);
  EXPECT_EQ(art.crc, Crc("\x1B[1;34mqBX\r\n"));
  EXPECT_FALSE(art.encrypted || art.directory || art.symlink);
  EXPECT_EQ((*members)[1].name, "sub/");
  EXPECT_TRUE((*members)[1].directory);
  EXPECT_EQ((*members)[2].name, "sub/deep.ans");
  EXPECT_EQ((*members)[2].crc, Crc(std::string(5000, 'x')));
  EXPECT_EQ((*members)[3].name, "link.ans");
  EXPECT_TRUE((*members)[3].symlink);
  EXPECT_EQ((*members)[4].name, "secret.ans");
  EXPECT_TRUE((*members)[4].encrypted);
}

TEST(ReadZipDirectory, ReadsThe1990sArchives) {
  const std::string archives = std::string(QBX_SHARED_ANSI_DIR) + "/archives";
  if (!std::filesystem::exists(archives)) GTEST_SKIP() << "no shared archives at " << archives;
  for (const char* name : {"PKZ80A1.ZIP", "PKZ204EX.ZIP"}) {
    std::string error;
    const auto members = ReadDirectoryOf(archives + "/" + name, error);
    ASSERT_TRUE(members.has_value()) << name << ": " << error;
    ASSERT_EQ(members->size(), 15u) << name;
    EXPECT_EQ((*members)[0].name, "TEST.ANS");
    EXPECT_EQ((*members)[0].size, 68u);
    EXPECT_EQ((*members)[0].crc, 0x5ce2f707u);
  }
}

// Behind a self-extractor's code the recorded offsets are all too small; the
// directory is still found right before its end record.
TEST(ReadZipDirectory, FindsTheDirectoryBehindLeadingBytes) {
  ScratchDirectory dir;
  WriteWhole(dir / "src/a.ans", "alpha");
  ASSERT_EQ(RunProgram({"zip", "-q", "../a.zip", "a.ans"}, dir / "src").exit_code, 0);
  WriteWhole(dir / "sfx.zip", std::string(3000, 'M') + ReadWhole(dir / "a.zip"));
  std::string error;
  const auto members = ReadDirectoryOf(dir / "sfx.zip", error);
  ASSERT_TRUE(members.has_value()) << error;
  ASSERT_EQ(members->size(), 1u);
  EXPECT_EQ((*members)[0].name, "a.ans");
}

TEST(ReadZipDirectory, RejectsCutAndForeignFilesWithoutReadingPastThem) {
  ScratchDirectory dir;
  WriteWhole(dir / "src/a.ans", "alpha");
  WriteWhole(dir / "src/b.ans", "bravo");
  ASSERT_EQ(RunProgram({"zip", "-q", "../a.zip", "a.ans", "b.ans"}, dir / "src").exit_code, 0);
  const std::string whole = ReadWhole(dir / "a.zip");
  // Every cut of the end: the directory or its end record is incomplete.
  for (std::size_t cut = 1; cut <= 120 && cut < whole.size(); ++cut) {
    WriteWhole(dir / "cut.zip", whole.substr(0, whole.size() - cut));
    std::string error;
    EXPECT_FALSE(ReadDirectoryOf(dir / "cut.zip", error).has_value()) << "cut " << cut;
    EXPECT_FALSE(error.empty()) << "cut " << cut;
  }
  for (const std::string& junk : {std::string(), std::string("PK"), std::string(100, '\0'),
                                  std::string("PK\x05\x06") + std::string(18, '\xFF')}) {
    WriteWhole(dir / "junk.zip", junk);
    std::string error;
    EXPECT_FALSE(ReadDirectoryOf(dir / "junk.zip", error).has_value());
  }
}

// Little-endian fields of a record, `width` bytes of `value`.
void AppendLe(std::string& out, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A central directory record with `extra` and `comment` bytes of padding.
std::string Record(const std::string& name, std::uint32_t crc, std::uint32_t size, std::size_t extra,
                   std::size_t comment) {
  std::string record = "PK\x01\x02";
  AppendLe(record, 20, 2);  // made by
  AppendLe(record, 20, 2);  // needed
  record += std::string(8, '\0');  // flags, method, time, date
  AppendLe(record, crc, 4);
  AppendLe(record, size, 4);  // compressed
  AppendLe(record, size, 4);
  AppendLe(record, name.size(), 2);
  AppendLe(record, extra, 2);
  AppendLe(record, comment, 2);
  record += std::string(12, '\0');  // disk, attributes, offset
  record += name;
  if (extra >= 4) {  // one field of an id no reader knows
    AppendLe(record, 0xCAFE, 2);
    AppendLe(record, extra - 4, 2);
    record += std::string(extra - 4, 'e');
  } else {
    record += std::string(extra, 'e');
  }
  return record + std::string(comment, 'c');
}

TEST(ReadZipDirectory, ReadsADirectoryLargerThanItsBlockAsAWhole) {
  // Records of every size up to the largest a record can be, so that some
  // straddle the end of a block and some are larger than one.
  std::string directory;
  std::size_t entries = 0;
  for (std::size_t i = 0; i < 3000; ++i, ++entries) {
    const std::size_t padding = i % 500 == 7 ? 65535 : i % 37;
    directory += Record("member-" + std::to_string(i) + std::string(i % 23, 'x') + ".ans",
                        static_cast<std::uint32_t>(i * 2654435761u), static_cast<std::uint32_t>(i), padding,
                        i % 1000 == 7 ? 65535 : i % 11);
  }
  const std::string leading(1000, 'L');  // where the members' data would lie
  std::string end = "PK\x05\x06";
  end += std::string(4, '\0');
  AppendLe(end, entries, 2);
  AppendLe(end, entries, 2);
  AppendLe(end, directory.size(), 4);
  AppendLe(end, leading.size(), 4);
  AppendLe(end, 0, 2);
  const std::optional<std::vector<ZipMember>> whole = ParseDirectory(directory, entries);
  ASSERT_TRUE(whole.has_value());

  ScratchDirectory dir;
  WriteWhole(dir / "big.zip", leading + directory + end);
  std::string error;
  const auto members = ReadDirectoryOf(dir / "big.zip", error);
  ASSERT_TRUE(members.has_value()) << error;
  ASSERT_EQ(members->size(), whole->size());
  for (std::size_t i = 0; i < members->size(); ++i) {
    EXPECT_EQ((*members)[i].name, (*whole)[i].name);
    EXPECT_EQ((*members)[i].crc, (*whole)[i].crc);
    EXPECT_EQ((*members)[i].size, (*whole)[i].size);
  }

  // A record spoilt far past the first block.
  std::string spoilt = directory;
  spoilt[directory.rfind("PK\x01\x02")] = 'Q';
  WriteWhole(dir / "spoilt.zip", leading + spoilt + end);
  EXPECT_FALSE(ReadDirectoryOf(dir / "spoilt.zip", error).has_value());
  EXPECT_EQ(error, "the ZIP directory is damaged");
}

TEST(ParseDirectory, StopsAtARecordThatDoesNotFit) {
  // One record header that claims a name longer than the bytes left.
  std::string record = std::string("PK\x01\x02", 4) + std::string(24, '\0');
  record += std::string("\xFF\x00", 2) + std::string(16, '\0');
  EXPECT_FALSE(ParseDirectory(record, 1).has_value());
  EXPECT_FALSE(ParseDirectory("", 1).has_value());
  EXPECT_TRUE(ParseDirectory("", 0).has_value());
}

}  // namespace
}  // namespace pkunzip
