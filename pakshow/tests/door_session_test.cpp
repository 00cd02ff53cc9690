// Whole door runs in-process: start-up, menu, a pack opened with the real
// stand-in pkunzip.exe on a ZIP made with Info-ZIP zip, a view, and the way out.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "console_testing.h"
#include "door_fixture.h"
#include "door_records.h"
#include "door_startup.h"
#include "extraction_directory.h"
#include "sysop_log.h"

namespace {

using door_testing::DoorTest;
using door_testing::PackRecord;
using door_testing::Sauce;
using door_testing::WriteWhole;
using testing_support::RowText;
namespace fs = std::filesystem;

constexpr const char* kClearing = "HOLD ON - CLEARING TEMP DIRECTORY";

class DoorSessionTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    const fs::path pkunzip = fs::path(QBX_BIN_DIR) / "pkunzip.exe";
    if (!fs::exists(pkunzip)) GTEST_SKIP() << "pkunzip.exe is not built at " << pkunzip;
    if (std::system("command -v zip >/dev/null 2>&1") != 0) GTEST_SKIP() << "Info-ZIP zip is not installed";
    fs::copy_file(pkunzip, door_dir / "pkunzip.exe");
    WriteWhole("pakshow.ans", "\x1B[2J\x1B[1;30HQUORBEX ART PACKS\r\n");
  }
  // Makes a ZIP of these members (name, content) with Info-ZIP zip.
  void MakeZip(const std::string& zip_name, const std::vector<std::pair<std::string, std::string>>& members) {
    const fs::path src = door_dir / "zipsrc";
    fs::create_directories(src);
    std::string command = "cd '" + src.string() + "' && zip -q -X '" + (door_dir / zip_name).string() + "'";
    for (const auto& [name, content] : members) {
      WriteWhole(src / name, content);
      command += " '" + name + "'";
    }
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    fs::remove_all(src);
  }
  // The door as a BBS starts it on COM1, with the fixture's temporary directory.
  std::optional<int> RunDoor(int* returned) { return door_testing::RunDoor({"1", "38400", temp_dir.string()}, returned); }
  // The door with one pack, `zip_name` holding only FIRST.ANS: the pack is
  // opened, its list left at once, then the menu; the door returns 0.
  void OpenAndLeaveAOneFilePack(const std::string& description, const std::string& zip_name) {
    MakeZip(zip_name, {{"first.ans", "hello"}});
    WriteWhole("packs.dat", PackRecord(description, zip_name));
    driver.TypeWhenSent(description, "\r");
    driver.TypeWhenSent("FIRST.ANS", "\x1B");
    driver.TypeWhenSent(kClearing, "");
    driver.TypeWhenSent(description, "\x1B");
    int returned = -1;
    EXPECT_EQ(RunDoor(&returned), std::nullopt);
    EXPECT_EQ(returned, 0);
  }
};

TEST_F(DoorSessionTest, OpenAPackViewAFileThroughAPauseAndLeave) {
  std::string long_art;
  for (int i = 1; i <= 30; ++i) long_art += "\x1B[1;3" + std::to_string(i % 8) + "mline " + std::to_string(i) + "\r\n";
  MakeZip("demo.zip", {{"first.ans", "\x1B[1;33mHELLO\r\n\x1A" + Sauce("Hello There", "Quorbex")},
                       {"long.ans", long_art},
                       {"picture.gif", "GIF89a"},
                       {"setup.exe", "MZ"},
                       {"readme.txt", "text"}});
  WriteWhole("packs.dat", PackRecord("The demo pack", "demo.zip"));

  // Open the pack, go down to LONG.ANS, view it through its pause, leave the
  // list and the menu.
  driver.TypeWhenSent("The demo pack", "\r");
  driver.TypeWhenSent("Quorbex", "P");
  driver.TypeWhenSent("LONG.ANS", "\r");
  driver.TypeWhenSent("-/-Pause-/-\x1B[11D", " ");
  driver.TypeWhenSent("press a key", " ");
  driver.TypeWhenSent("QUORBEX ART PACKS\r\n", "");
  driver.TypeWhenSent("LONG.ANS", "\x1B");
  driver.TypeWhenSent(kClearing, "");
  driver.TypeWhenSent("The demo pack", "\x1B");

  int returned = -1;
  EXPECT_EQ(RunDoor(&returned), std::nullopt);
  EXPECT_EQ(returned, 0);
  EXPECT_TRUE(driver.InputConsumed());
  const std::string& sent = driver.Sent();
  // Only the .ans members arrive, under their DOS names, sorted.
  const auto first = sent.find("\x1B[16;6H\x1B[K\x1B[sFIRST.ANS\x1B[u\x1B[19C\x1B[sHello There");
  const auto second = sent.find("\x1B[17;6H\x1B[K\x1B[sLONG.ANS\x1B[u\x1B[19C\x1B[s");
  EXPECT_NE(first, std::string::npos) << testing::PrintToString(sent);
  EXPECT_NE(second, std::string::npos);
  EXPECT_EQ(sent.find("GIF"), std::string::npos);
  EXPECT_EQ(sent.find("README"), std::string::npos);
  EXPECT_NE(sent.find("line 24\r-/-Pause-/-"), std::string::npos);
  EXPECT_EQ(driver.Requests().back().function, 0x05);

  // What stays on the sysop's screen: the background, the menu row, the message.
  EXPECT_EQ(RowText(1, 30, 46), "QUORBEX ART PACKS");
  EXPECT_EQ(RowText(16, 6, 18), "The demo pack");
  EXPECT_EQ(RowText(17, 6, 80), std::string(75, ' '));
  EXPECT_EQ(RowText(23, 25, 57), kClearing);
  EXPECT_TRUE(fs::is_empty(temp_dir));
}

TEST_F(DoorSessionTest, LeavingWithoutAViewLeavesAClearedScreenWithTheMenuRows) {
  OpenAndLeaveAOneFilePack("The demo pack", "demo.zip");
  EXPECT_EQ(RowText(1), std::string(80, ' '));
  EXPECT_EQ(RowText(16, 6, 18), "The demo pack");
  EXPECT_EQ(RowText(23, 25, 57), kClearing);
  EXPECT_TRUE(fs::is_empty(temp_dir));
}

// The extraction directory's name and a member's 8.3 name must fit the
// door's 255-character paths behind the temporary directory; a longer one
// is said in the sysop log and extracts nothing, as one the door may not write.
TEST_F(DoorSessionTest, ATemporaryDirectoryTooLongForTheExtractionDirectoryExtractsNothing) {
  MakeZip("demo.zip", {{"first.ans", "hello"}});
  WriteWhole("packs.dat", PackRecord("The demo pack", "demo.zip"));
  const std::string log_name = (door_dir / "sysop.log").string();
  for (const std::size_t length : {kLongestTemporaryDirectory, kLongestTemporaryDirectory + 1}) {
    SCOPED_TRACE(length);
    std::string temp = temp_dir.string();
    while (temp.size() + 101 < length) temp += "/" + std::string(100, 'd');
    temp += std::string("/").append(length - temp.size() - 1, 'e');
    ASSERT_EQ(temp.size(), length);
    fs::create_directories(temp);
    WriteWhole(fs::path(temp) / "DOOR32.SYS", "2\r\n");
    sysop_log::Start("pakshow", "COM1", ::open(log_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), true);
    driver.ClearRecord();
    driver.TypeWhenSent("The demo pack", "\r");
    driver.TypeWhenSent("\x1B[2J\x1B[1;34m", "\x1B");
    driver.TypeWhenSent(kClearing, "");
    driver.TypeWhenSent("The demo pack", "\x1B");
    int returned = -1;
    EXPECT_EQ(door_testing::RunDoor({"1", "38400", temp}, &returned), std::nullopt);
    sysop_log::Stop();
    EXPECT_EQ(returned, 0);
    const bool fits = length == kLongestTemporaryDirectory;
    EXPECT_EQ(driver.Sent().find("\x1B[sFIRST.ANS\x1B[u") != std::string::npos, fits);
    EXPECT_EQ(door_testing::ReadWhole(log_name).find("longer than " + std::to_string(kLongestTemporaryDirectory)) !=
                  std::string::npos,
              !fits);
    EXPECT_EQ(door_testing::ReadWhole(fs::path(temp) / "DOOR32.SYS"), "2\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(temp), fs::directory_iterator()), 1);
  }
}

TEST_F(DoorSessionTest, APackWhoseNameBeginsWithADashOpens) {
  OpenAndLeaveAOneFilePack("The dash pack", "-new.zip");
  EXPECT_NE(driver.Sent().find("\x1B[16;6H\x1B[K\x1B[sFIRST.ANS\x1B[u"), std::string::npos)
      << testing::PrintToString(driver.Sent());
  EXPECT_TRUE(fs::is_empty(temp_dir));
}

TEST_F(DoorSessionTest, RealPacksFromThe1990sListOnlyTheirAnsiFiles) {
  const fs::path archives = fs::path(QBX_SHARED_ANSI_DIR) / "archives";
  if (!fs::is_directory(archives)) GTEST_SKIP() << "no real archives at " << archives;
  std::string zip;
  for (const auto& e : fs::directory_iterator(archives)) {
    std::string ext = e.path().extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".zip") {
      zip = e.path().string();
      break;
    }
  }
  if (zip.empty()) GTEST_SKIP() << "no ZIP archive in " << archives;
  fs::copy_file(zip, door_dir / "real.zip");
  // The shared copies are read-only, and the door counts a read-only pack as missing.
  fs::permissions(door_dir / "real.zip", fs::perms::owner_read | fs::perms::owner_write);
  WriteWhole("packs.dat", PackRecord("A real pack", "real.zip"));
  driver.TypeWhenSent("A real pack", "\r");
  driver.TypeWhenSent("\x1B[2J", "");
  driver.TypeWhenSent("\x1B[1;34m", "");
  driver.SetDryLimit(100000);
  // Leave the list once it is drawn: the Esc comes when the first row's colour was sent again.
  driver.TypeWhenSent("\x1B[1;37m", "\x1B");
  driver.TypeWhenSent(kClearing, "");
  driver.TypeWhenSent("A real pack", "\x1B");
  int returned = -1;
  try {
    EXPECT_EQ(RunDoor(&returned), std::nullopt);
  } catch (const door_testing::ScriptRanDry&) {
    ADD_FAILURE() << testing::PrintToString(driver.Sent());
  }
  const std::string& sent = driver.Sent();
  const auto list = sent.find("\x1B[2J");
  ASSERT_NE(list, std::string::npos);
  const std::string listed = sent.substr(list);
  EXPECT_NE(listed.find(".ANS\x1B[u"), std::string::npos) << "an ANSI file is listed";
  for (const char* other : {".EXE\x1B[u", ".GIF\x1B[u", ".JPG\x1B[u", ".PCX\x1B[u"}) {
    EXPECT_EQ(listed.find(other), std::string::npos) << other;
  }
  EXPECT_TRUE(fs::is_empty(temp_dir));
}

// What the extractor prints reaches the sysop log a line each, up to a
// bound, with its exit code when it fails; the empty list it leaves has no
// file to name.
TEST_F(DoorSessionTest, TheExtractorsMessagesAndExitCodeReachTheLog) {
  WriteWhole("pkunzip.exe",
             "#!/bin/sh\ni=1; while [ $i -le 25 ]; do echo \"message $i\"; i=$((i+1)); done\n"
             "printf 'an \\033[2J escape\\n' >&2\nexit 2\n");
  ::chmod("pkunzip.exe", 0755);
  MakeZip("demo.zip", {{"first.ans", "hello"}});
  WriteWhole("packs.dat", PackRecord("The demo pack", "demo.zip"));
  const std::string log_name = (door_dir / "sysop.log").string();
  sysop_log::Start("pakshow", "node 1 pid 1", ::open(log_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), true);
  driver.TypeWhenSent("The demo pack", "\r");
  driver.TypeWhenSent("\x1B[2J\x1B[1;34m", "\r");  // Enter on the empty list
  driver.TypeWhenSent("press a key", " ");
  driver.TypeWhenSent("QUORBEX ART PACKS\r\n", "\x1B");
  driver.TypeWhenSent(kClearing, "");
  driver.TypeWhenSent("The demo pack", "\x1B");
  int returned = -1;
  EXPECT_EQ(RunDoor(&returned), std::nullopt);
  sysop_log::Stop();
  EXPECT_EQ(returned, 0);
  const std::string log = door_testing::ReadWhole(log_name);
  for (int i = 1; i <= 20; ++i) {
    EXPECT_NE(log.find(" pakshow node 1 pid 1: ./pkunzip.exe: message " + std::to_string(i) + "\n"), std::string::npos)
        << log;
  }
  EXPECT_EQ(log.find("message 21"), std::string::npos) << log;
  EXPECT_NE(log.find("node 1 pid 1: ./pkunzip.exe: and 6 more lines, not logged\n"), std::string::npos) << log;
  EXPECT_NE(log.find("node 1 pid 1: ./pkunzip.exe: exit code 2\n"), std::string::npos) << log;
  EXPECT_NE(log.find("node 1 pid 1: file shown: none, the pack's list is empty\n"), std::string::npos) << log;
  EXPECT_EQ(driver.Sent().find("message"), std::string::npos) << "nothing of it reaches the caller";
}

}  // namespace
