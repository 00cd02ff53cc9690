// The demo door directory as the door meets it: packs.dat read by the door's
// own loader, pakshow.ans drawn by the door's own ANSI emulator, every art
// file's SAUCE read by the door's own reader, and each pack extracted by
// pkunzip.exe with the door's command tail.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "ansi_emulator.h"
#include "ansi_emulator_fixture.h"
#include "console_testing.h"
#include "file_exists.h"
#include "pack_list_file.h"
#include "pkunzip_test_support.h"
#include "sauce.h"
#include "test_files.h"
#include "video_memory.h"

namespace {

namespace fs = std::filesystem;
using pkunzip::testing::ListDirectory;
using test_files::ReadWhole;
using pkunzip::testing::RunProgram;
using test_files::ScratchDirectory;
using testing_support::RowText;

const std::string kDoor = std::string(QBX_BIN_DIR) + "/../demo-door";

// Sends a file to the emulator as the paged display does: up to the 0x1A
// that precedes a SAUCE record.
void Show(const std::string& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\x1A' && i > 0) break;
    AnsiWrite(static_cast<std::uint8_t>(bytes[i]));
  }
}

class DemoDoor : public ansi_testing::AnsiEmulatorFixture {};

TEST_F(DemoDoor, PacksDatNamesTheThreePacks) {
  PackList list;
  ReadPackList(list, kDoor + "/packs.dat");
  const char* names[] = {"QBX-9601.ZIP", "QBX-9602.ZIP", "QBX-9603.ZIP"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(list[i].description.Empty()) << i;
    EXPECT_EQ(list[i].path.View().front(), '/') << "an absolute path";
    EXPECT_EQ(fs::path(list[i].path.Str()).filename(), names[i]);
    EXPECT_TRUE(FileExists(list[i].path.View())) << list[i].path.Str();
  }
  EXPECT_TRUE(list[3].description.Empty());
  EXPECT_EQ(fs::file_size(kDoor + "/packs.dat"), 3u * 317u);
}

TEST_F(DemoDoor, TheBackgroundLeavesTheDoorItsRowsAndShowsTitleAndKeys) {
  const std::string screen = ReadWhole(kDoor + "/pakshow.ans");
  ASSERT_FALSE(screen.empty());
  // Drawn over a screen full of leftovers, as after viewing a file.
  for (int i = 0; i < 25 * 80 - 1; ++i) AnsiWrite('#');
  Show(screen);
  const std::string blank(80, ' ');
  for (int row = 16; row <= 21; ++row) EXPECT_EQ(RowText(row, 6), blank.substr(0, 75)) << "row " << row;
  EXPECT_EQ(RowText(23, 25), blank.substr(0, 56));
  EXPECT_EQ(RowText(25), blank) << "nothing scrolled";
  std::string all;
  for (int row = 1; row <= 25; ++row) all += RowText(row) + "\n";
  EXPECT_NE(all.find("qUORBEX PAKSHOW"), std::string::npos) << all;
  EXPECT_NE(all.find("Up/Down or arrows"), std::string::npos) << all;
  EXPECT_NE(all.find("Enter"), std::string::npos);
  EXPECT_NE(all.find("Esc"), std::string::npos);
  EXPECT_EQ(video::Char(1, 1), 0xDC) << "the screen starts at the top";
  EXPECT_TRUE(ReadSauce(String255(kDoor + "/pakshow.ans")));
}

struct PackCase {
  const char* archive;
  std::set<std::string> arrives;  // DOS names
};

TEST_F(DemoDoor, EachPackGivesItsAnsiFilesWithTheirSauce) {
  const PackCase packs[] = {
      {"QBX-9601.ZIP", {"KORVHAUS.ANS", "QBX-LOGO.ANS"}},
      {"QBX-9602.ZIP", {"MEMBERS.ANS", "NOSAUCE.ANS"}},
      {"QBX-9603.ZIP", {"LUMENA.ANS", "MAZEFI~1.ANS", "SKORN.ANS"}},
  };
  int with_comments = 0;
  int without_sauce = 0;
  int long_files = 0;
  for (const PackCase& pack : packs) {
    ScratchDirectory temp;
    const auto result = RunProgram({kDoor + "/pkunzip.exe", "-x*.exe", "-x*.gif", "-x*.pcx", "-x*.jpg",
                                    "-x*.bin", "-o", kDoor + "/packs/" + pack.archive, temp.Path(), "*.ans"},
                                   kDoor);
    EXPECT_EQ(result.exit_code, 0) << result.output;
    const std::vector<std::string> names = ListDirectory(temp.Path());
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), pack.arrives) << pack.archive;
    for (const std::string& name : names) {
      const std::string path = temp / name;
      if (!ReadSauce(String255(path))) {
        ++without_sauce;
        continue;
      }
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(SauceRecord), 7), "SAUCE00");
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(SauceRecord) + kSauceAuthorOffset, 7), "Zyphrax") << name;
      const std::string bytes = ReadWhole(path);
      const std::size_t art_size = SauceRecord[90] | (SauceRecord[91] << 8) | (SauceRecord[92] << 16);
      EXPECT_EQ(bytes[art_size], '\x1A') << name << ": the file size field ends at the EOF mark";
      if (SauceRecord[kSauceCommentsOffset] != 0) {
        ++with_comments;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(SauceComments), 5), "COMNT");
      }
      // The paged display pauses after the 24th carriage return.
      console::Reset();
      AnsiInit();
      LineCount = 0;
      Show(bytes);
      if (LineCount >= 60) ++long_files;
    }
  }
  EXPECT_EQ(with_comments, 1);
  EXPECT_EQ(without_sauce, 1);
  EXPECT_EQ(long_files, 1);
}

}  // namespace
