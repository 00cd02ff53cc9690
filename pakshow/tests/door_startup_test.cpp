#include "door_startup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "console.h"
#include "console_testing.h"
#include "door_console.h"
#include "door_fixture.h"
#include "extraction_directory.h"
#include "headless_backend.h"
#include "session_limits.h"
#include "startup_checks.h"
#include "sysop_log.h"
#include "test_files.h"

namespace {

using door_testing::DoorTest;
using door_testing::RunDoor;
using door_testing::ScriptedDriver;
using testing_support::RowText;
using Request = ScriptedDriver::Request;
namespace fs = std::filesystem;

TEST(ParameterConversion, OptionallySignedDecimalOrZero) {
  const struct {
    const char* text;
    std::int16_t as16;
    std::int32_t as32;
  } cases[] = {
      {"1", 1, 1},
      {"+2", 2, 2},
      {"-3", -3, -3},
      {"0", 0, 0},
      {"38400", 0, 38400},  // beyond the 16-bit range
      {"32767", 32767, 32767},
      {"-32768", -32768, -32768},
      {"32768", 0, 32768},
      {"2147483647", 0, 2147483647},
      {"-2147483648", 0, -2147483647 - 1},
      {"2147483648", 0, 0},
      {"<comport>", 0, 0},
      {"12abc", 0, 0},
      {"", 0, 0},
      {"+", 0, 0},
      {"-", 0, 0},
      {"+-5", 0, 0},
      {" 5", 0, 0},
      {"5 ", 0, 0},
      {"0x10", 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParameterToInt16(c.text), c.as16) << '"' << c.text << '"';
    EXPECT_EQ(ParameterToInt32(c.text), c.as32) << '"' << c.text << '"';
  }
}

class DoorStartupTest : public DoorTest {
 protected:
  std::string Temp() const { return temp_dir.string(); }
};

void ExpectUsageTextFromRow(int first_row) {
  const std::string blank(80, ' ');
  EXPECT_EQ(RowText(first_row), blank);
  EXPECT_EQ(RowText(first_row + 1), blank);
  EXPECT_EQ(RowText(first_row + 2), std::string("YOU NEED TO PUT THE PARAMETER STRINGS LIKE THIS").append(33, ' '));
  EXPECT_EQ(RowText(first_row + 3), blank);
  EXPECT_EQ(RowText(first_row + 4), std::string("pakshow.exe <comport> <baudrate> <temp directory>").append(31, ' '));
  EXPECT_EQ(RowText(first_row + 5), blank);
  EXPECT_EQ(RowText(first_row + 6), std::string("get it right next time you fucking looser!").append(38, ' '));
  EXPECT_EQ(RowText(first_row + 7), blank);
  EXPECT_EQ(console::WhereX(), 1);
  EXPECT_EQ(console::WhereY(), first_row + 8);
}

TEST_F(DoorStartupTest, FewerThanThreeParametersShowTheUsageTextAtTheCursor) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{}, {"1"}, {"1", "38400"}}) {
    console::Reset();
    console::GotoXY(1, 3);
    console::Write("sysop's screen");
    console::GotoXY(1, 4);
    int returned = -1;
    EXPECT_EQ(RunDoor(args, &returned), std::nullopt);
    EXPECT_EQ(returned, 0);
    EXPECT_EQ(RowText(3, 1, 14), "sysop's screen") << "the screen is not cleared";
    ExpectUsageTextFromRow(4);
  }
  EXPECT_TRUE(driver.Requests().empty()) << "no FOSSIL function is called";
  EXPECT_EQ(Door.paging, 1);
}

// A temporary directory the door cannot hold whole, or an empty one (it
// would be the root directory), is said in the log; the session runs on and
// nothing is made anywhere.
TEST_F(DoorStartupTest, AnEmptyOrOverlongTempDirectoryIsLoggedAndTheSessionGoesOn) {
  const std::string log_name = (door_dir / "sysop.log").string();
  const struct {
    std::string dir;
    std::string logged;
  } cases[] = {
      {"", "temporary directory: an empty parameter, which would be the root directory; no pack can be extracted\n"},
      {std::string(256, 'd'), ": longer than " + std::to_string(kLongestTemporaryDirectory) +
                                  " characters; no pack can be extracted\n"},
      {std::string(4000, 'd'), ": longer than " + std::to_string(kLongestTemporaryDirectory) + " characters;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir.size());
    console::Reset();
    driver.ClearRecord();
    driver.Type("\x1B");
    driver.Gap();
    sysop_log::Start("pakshow", "node 1 pid 1", ::open(log_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), true);
    int returned = -1;
    EXPECT_EQ(RunDoor({"1", "38400", c.dir}, &returned), std::nullopt);
    sysop_log::Stop();
    EXPECT_EQ(returned, 0);
    ASSERT_FALSE(driver.Requests().empty());
    EXPECT_EQ(driver.Requests().back(), (Request{0x05, 0, 0})) << "the session ran to its end";
    EXPECT_TRUE(driver.Sent().starts_with("\x1B[16;6H\x1B[K")) << "the menu, not the usage text";
    EXPECT_TRUE(Door.extraction_directory.Empty());
    EXPECT_NE(door_testing::ReadWhole(log_name).find(c.logged), std::string::npos) << door_testing::ReadWhole(log_name);
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(door_dir), fs::directory_iterator()), 2) << "temp and the log only";
}

TEST_F(DoorStartupTest, RemoteStartUpSetsTheSpeedInitialisesRunsTheMenuAndReleases) {
  driver.Type("\x1B");
  driver.Gap();
  int returned = -1;
  EXPECT_EQ(RunDoor({"1", "38400", Temp()}, &returned), std::nullopt);
  EXPECT_EQ(returned, 0);
  const auto& r = driver.Requests();
  ASSERT_GE(r.size(), 3u);
  EXPECT_EQ(r[0], (Request{0x00, 0x23, 0}));
  EXPECT_EQ(r[1], (Request{0x04, 0, 0}));
  EXPECT_EQ(r.back(), (Request{0x05, 0, 0}));
  for (std::size_t i = 2; i + 1 < r.size(); ++i) {
    if (r[i].function == ScriptedDriver::kFlushMark) continue;
    EXPECT_TRUE(r[i].function >= 0x01 && r[i].function <= 0x03) << i;
    EXPECT_EQ(r[i].port, 0);
  }
  EXPECT_EQ(Door.temp_directory, Temp());
  EXPECT_EQ(Door.paging, 1);
  // No packs.dat and no pakshow.ans: the six rows of an empty menu.
  EXPECT_TRUE(driver.Sent().starts_with("\x1B[16;6H\x1B[K"));
}

TEST_F(DoorStartupTest, ParametersReachTheDriverConverted) {
  const struct {
    const char* com;
    const char* baud;
    std::int16_t port;
    std::uint8_t code;
  } cases[] = {
      {"1", "19200", 0, 0x03}, {"2", "2400", 1, 0xA3}, {"+3", "abc", 2, 0x63},
      {"1", "38400x", 0, 0x63}, {"1", "4294967296", 0, 0x63},
  };
  for (const auto& c : cases) {
    driver.ClearRecord();
    driver.Type("\x1B");
    driver.Gap();
    EXPECT_EQ(RunDoor({c.com, c.baud, Temp(), "ignored fourth"}), std::nullopt) << c.com << ' ' << c.baud;
    ASSERT_GE(driver.Requests().size(), 2u);
    EXPECT_EQ(driver.Requests()[0], (Request{0x00, c.code, c.port})) << c.com << ' ' << c.baud;
    EXPECT_EQ(driver.Requests()[1], (Request{0x04, 0, c.port}));
  }
}

TEST_F(DoorStartupTest, ASilentDriverDoesNotStopTheDoor) {
  driver.SetInitAnswer(0);
  driver.Type("\x1B");
  driver.Gap();
  int returned = -1;
  EXPECT_EQ(RunDoor({"1", "38400", Temp()}, &returned), std::nullopt);
  EXPECT_EQ(returned, 0);
  EXPECT_EQ(driver.Requests().back(), (Request{0x05, 0, 0}));
}

TEST_F(DoorStartupTest, PortZeroOrNoNumberRunsLocallyWithoutTheDriver) {
  for (const char* com : {"0", "<comport>", "-1", "-32768"}) {
    console::Reset();
    console::PushKey(27);
    int returned = -1;
    EXPECT_EQ(RunDoor({com, "38400", Temp()}, &returned), std::nullopt) << com;
    EXPECT_EQ(returned, 0);
    EXPECT_LT(Port, 0);
    // The menu's rows were drawn locally: row 16 erased from column 6.
    EXPECT_EQ(RowText(16), std::string(80, ' '));
  }
  EXPECT_TRUE(driver.Requests().empty());
}

TEST_F(DoorStartupTest, CarrierLossEndsTheDoorWithCode1WithoutRelease) {
  driver.DropCarrierAfterSending(5);
  EXPECT_EQ(RunDoor({"1", "38400", Temp()}), 1);
  EXPECT_EQ(driver.Sent().size(), 5u);
  for (const Request& r : driver.Requests()) EXPECT_NE(r.function, 0x05);
}

TEST(IdleSettingTest, AWholeNumberOfMinutesAboveZeroOrNoLimitWithTheReason) {
  const struct {
    const char* value;
    std::optional<int> minutes;
  } cases[] = {
      {nullptr, std::nullopt}, {"1", 1}, {"30", 30}, {"0", std::nullopt}, {"-5", std::nullopt},
      {"", std::nullopt},      {"5m", std::nullopt}, {" 5", std::nullopt}, {"99999999999", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::string shown = c.value ? c.value : "(unset)";
    std::string problem;
    EXPECT_EQ(IdleMinutesFromSetting(c.value, problem), c.minutes) << shown;
    if (c.value && !c.minutes) {
      EXPECT_EQ(problem, std::string("PAKSHOW_IDLE_MINUTES=") + c.value +
                             ": not a whole number of minutes above 0; no idle limit");
    } else {
      EXPECT_EQ(problem, "") << shown;
    }
  }
}

// unzip is looked for as pkunzip.exe's search finds it: each PATH entry in
// turn, an empty one the current directory, a file that cannot run skipped.
TEST(UnzipCheckTest, FoundAsTheSearchOfThePathFindsIt) {
  const test_files::ScratchDirectory scratch("unzip_check-");
  const fs::path without = scratch.Path() / "without";
  const fs::path with = scratch.Path() / "with";
  const fs::path not_runnable = scratch.Path() / "not-runnable";
  for (const fs::path& dir : {without, with, not_runnable}) fs::create_directory(dir);
  test_files::WriteWhole(with / "unzip", "#!/bin/sh\n");
  ::chmod((with / "unzip").c_str(), 0755);
  test_files::WriteWhole(not_runnable / "unzip", "#!/bin/sh\n");
  ::chmod((not_runnable / "unzip").c_str(), 0644);
  const struct {
    std::string path;
    bool found;
  } cases[] = {
      {without.string(), false},
      {without.string() + ":" + with.string(), true},
      {not_runnable.string(), false},
      {without.string() + "::", false},  // the current directory holds none
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string problem = UnzipProblem(c.path.c_str());
    if (c.found) {
      EXPECT_EQ(problem, "");
    } else {
      EXPECT_EQ(problem, "not found in PATH=" + c.path + "; every pack's list stays empty");
    }
  }
  {
    const test_files::CurrentDirectory in_with(with);
    EXPECT_EQ(UnzipProblem((without.string() + "::").c_str()), "") << "an empty entry is the current directory";
  }
  const bool in_default = ::access("/bin/unzip", X_OK) == 0 || ::access("/usr/bin/unzip", X_OK) == 0;
  EXPECT_EQ(UnzipProblem(nullptr).empty(), in_default);
}

}  // namespace
