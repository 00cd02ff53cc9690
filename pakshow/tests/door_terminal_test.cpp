// The built door in real terminals: run by hand with too few parameters, in
// local mode, and over telnet through doorhost with a real telnet client.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "demo_door_session.h"
#include "door_records.h"
#include "proof_support.h"
#include "test_files.h"
#include "tmux_pane.h"

namespace {

namespace fs = std::filesystem;
using terminal_testing::Dump;
using terminal_testing::Shows;
using terminal_testing::TmuxPane;
using test_files::ReadWhole;
using Rows = std::vector<std::string>;

const fs::path kBinDir = QBX_BIN_DIR;
const fs::path kDemoDoor = proof::DemoDoorDirectory();

// Polls until `ready` holds; false after 10 seconds.
bool WaitUntil(const std::function<bool()>& ready) { return terminal_testing::WaitUntil(ready, std::chrono::seconds(10)); }

bool WaitFor(const TmuxPane& pane, const std::string& text) {
  return WaitUntil([&] { return Shows(pane.Capture(), text); });
}

bool ToolAvailable(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

class DoorTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!terminal_testing::TmuxAvailable()) GTEST_SKIP() << "tmux is not installed (scripts/install-deps.sh installs it)";
    if (!fs::exists(kBinDir / "pakshow")) GTEST_SKIP() << "the door is not built at " << kBinDir / "pakshow";
  }
  const test_files::ScratchDirectory scratch_{"door_terminal-"};
};

TEST_F(DoorTerminalTest, TooFewParametersPrintTheUsageTextAndLeaveTheTerminalAsItWas) {
  const fs::path dir = scratch_.Path();
  TmuxPane pane(80, 25,
                "cd " + dir.string() + " && echo screen-before && stty -g > stty-before && " +
                    (kBinDir / "pakshow").string() + " 1 38400; echo $? > exit-code; stty -g > stty-after; " +
                    "echo screen-after; sleep 600");
  ASSERT_TRUE(WaitFor(pane, "screen-after")) << Dump(pane.Capture());
  const Rows rows = pane.Capture();
  const Rows expected = {"screen-before",
                         "",
                         "",
                         "YOU NEED TO PUT THE PARAMETER STRINGS LIKE THIS",
                         "",
                         "pakshow.exe <comport> <baudrate> <temp directory>",
                         "",
                         "get it right next time you fucking looser!",
                         "",
                         "screen-after"};
  ASSERT_GE(rows.size(), expected.size());
  EXPECT_EQ(Rows(rows.begin(), rows.begin() + static_cast<long>(expected.size())), expected) << Dump(rows);
  EXPECT_EQ(ReadWhole(dir / "exit-code"), "0\n");
  EXPECT_EQ(ReadWhole(dir / "stty-before"), ReadWhole(dir / "stty-after"));
}

TEST_F(DoorTerminalTest, LocalModeOpensAPackAndEndsWithEscape) {
  if (!fs::exists(kDemoDoor / "packs.dat")) GTEST_SKIP() << "the demo door is not built at " << kDemoDoor;
  const fs::path dir = scratch_.Path();
  fs::create_directory(dir / "temp");
  TmuxPane pane(80, 25,
                "cd " + kDemoDoor.string() + " && stty -g > " + (dir / "stty-before").string() + " && " +
                    (kBinDir / "pakshow").string() + " 0 38400 " + (dir / "temp").string() + "; code=$?; stty -g > " +
                    (dir / "stty-after").string() + "; echo $code > " + (dir / "exit-code").string() + "; sleep 600");
  ASSERT_TRUE(WaitFor(pane, "qUORBEX pack #2")) << Dump(pane.Capture());
  pane.SendKeys({"Down", "Enter"});
  ASSERT_TRUE(WaitFor(pane, "MEMBERS.ANS")) << Dump(pane.Capture());
  const fs::path extraction = proof::DoorExtractionDirectory(dir / "temp");
  EXPECT_TRUE(fs::exists(extraction / "NOSAUCE.ANS"));
  pane.SendKeys({"Escape"});
  ASSERT_TRUE(WaitFor(pane, "HOLD ON - CLEARING TEMP DIRECTORY")) << Dump(pane.Capture());
  ASSERT_TRUE(WaitFor(pane, "qUORBEX pack #2"));
  EXPECT_TRUE(fs::is_empty(extraction));
  pane.SendKeys({"Escape"});
  ASSERT_TRUE(WaitUntil([&] { return !ReadWhole(dir / "exit-code").empty(); })) << Dump(pane.Capture());
  EXPECT_EQ(ReadWhole(dir / "exit-code"), "0\n");
  EXPECT_EQ(ReadWhole(dir / "stty-before"), ReadWhole(dir / "stty-after"));
  EXPECT_TRUE(fs::is_empty(dir / "temp")) << "the door removes its extraction directory";
}

// Run by hand in a terminal with a FOSSIL_COM1 that cannot be opened and no
// log file: the sysop log has nowhere to go while the door holds the screen,
// so once the terminal is the shell's again the door says why it ended.
TEST_F(DoorTerminalTest, ABadFossilSettingIsSaidOnTheTerminalOnceItIsRestored) {
  if (!fs::exists(kDemoDoor / "packs.dat")) GTEST_SKIP() << "the demo door is not built at " << kDemoDoor;
  const fs::path dir = scratch_.Path();
  fs::create_directory(dir / "temp");
  TmuxPane pane(80, 25,
                "cd " + kDemoDoor.string() + " && stty -g > " + (dir / "stty-before").string() +
                    " && env -u PAKSHOW_LOG FOSSIL_COM1=fd:987 " + (kBinDir / "pakshow").string() + " 1 38400 " +
                    (dir / "temp").string() + "; code=$?; stty -g > " + (dir / "stty-after").string() + "; echo $code > " +
                    (dir / "exit-code").string() + "; echo shell-again; sleep 600");
  ASSERT_TRUE(WaitFor(pane, "shell-again")) << Dump(pane.Capture());
  EXPECT_EQ(ReadWhole(dir / "exit-code"), "1\n");
  EXPECT_EQ(ReadWhole(dir / "stty-before"), ReadWhole(dir / "stty-after"));
  // Joined: a line longer than the pane wraps.
  std::string shown;
  for (const std::string& row : pane.Capture()) shown += row;
  const std::size_t fossil = shown.find("fossil: FOSSIL_COM1=fd:987: descriptor 987 is not open");
  const std::size_t end = shown.find("end: exit code 1, no connection to the caller");
  const std::size_t shell = shown.find("shell-again");
  ASSERT_NE(fossil, std::string::npos) << Dump(pane.Capture());
  ASSERT_NE(end, std::string::npos) << Dump(pane.Capture());
  EXPECT_LT(fossil, end);
  EXPECT_LT(end, shell) << "said after the door's screen, before the shell's next line";
}

// A BBS that runs the door on a pty usually makes that pty the door's
// controlling terminal as well: it is then the caller's, and the sysop's
// screen must not be drawn into it.
TEST_F(DoorTerminalTest, ACallerOnStandardIoThatIsTheControllingTerminalGetsOnlyTheDoorsBytes) {
  if (!fs::exists(kDemoDoor / "packs.dat")) GTEST_SKIP() << "the demo door is not built at " << kDemoDoor;
  const fs::path dir = scratch_.Path();
  fs::create_directory(dir / "temp");
  // The local screen would draw in true colour; the door itself sends only
  // the 16 ANSI colours.
  TmuxPane pane(80, 25,
                "cd " + kDemoDoor.string() + " && env COLORTERM=truecolor TERM=tmux-256color FOSSIL_COM1=stdio " +
                    (kBinDir / "pakshow").string() + " 1 38400 " + (dir / "temp").string() + "; echo $? > " +
                    (dir / "exit-code").string() + "; sleep 600");
  ASSERT_TRUE(WaitFor(pane, "qUORBEX pack #2")) << Dump(pane.Capture());
  pane.SendKeys({"Down", "Enter"});
  ASSERT_TRUE(WaitFor(pane, "NOSAUCE.ANS")) << Dump(pane.Capture());
  for (const std::string& row : pane.Capture(true)) {
    EXPECT_EQ(row.find("38;2;"), std::string::npos) << "the sysop's screen reached the caller: " << row;
  }
  pane.SendKeys({"Escape"});
  ASSERT_TRUE(WaitFor(pane, "HOLD ON - CLEARING TEMP DIRECTORY")) << Dump(pane.Capture());
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  pane.SendKeys({"Escape"});
  ASSERT_TRUE(WaitUntil([&] { return !ReadWhole(dir / "exit-code").empty(); })) << Dump(pane.Capture());
  EXPECT_EQ(ReadWhole(dir / "exit-code"), "0\n");
}

// The door's directory, from doorhost's line "... connected: door pid <pid> in <directory>".
fs::path DoorDirectory(const proof::Doorhost& host) {
  const std::string connected = host.After("connected: door pid ");
  const std::size_t in = connected.find(" in ");
  return in == std::string::npos ? fs::path() : fs::path(connected.substr(in + 4));
}

TEST_F(DoorTerminalTest, OverTelnetThroughDoorhostOpenAPackViewAFileThroughItsPausesAndLeave) {
  if (!fs::exists(kBinDir / "doorhost")) GTEST_SKIP() << "doorhost is not built at " << kBinDir / "doorhost";
  if (!fs::exists(kDemoDoor / "packs.dat")) GTEST_SKIP() << "the demo door is not built at " << kDemoDoor;
  if (!ToolAvailable("telnet")) GTEST_SKIP() << "no telnet client (scripts/install-deps.sh installs one)";
  const proof::Doorhost host(kBinDir, kDemoDoor, scratch_.Path() / "doorhost.log");
  const int port = host.Port();
  ASSERT_GT(port, 0) << host.Log();

  const std::string client = ToolAvailable("luit") ? "luit -encoding CP437 -- telnet -8" : "telnet -8";
  TmuxPane pane(80, 25, client + " 127.0.0.1 " + std::to_string(port) + "; echo telnet-ended; sleep 600");
  ASSERT_TRUE(WaitFor(pane, "qUORBEX pack #2")) << Dump(pane.Capture()) << host.Log();
  const fs::path temp = DoorDirectory(host);
  ASSERT_FALSE(temp.empty()) << host.Log();

  // The caller's Down arrow arrives as ESC [ B.
  pane.SendKeys({"Down", "Enter"});
  ASSERT_TRUE(WaitFor(pane, "NOSAUCE.ANS")) << Dump(pane.Capture());
  EXPECT_TRUE(Shows(pane.Capture(), "MEMBERS.ANS        qUORBEX member roster")) << Dump(pane.Capture());
  const fs::path extraction = proof::DoorExtractionDirectory(temp);
  EXPECT_TRUE(fs::exists(extraction / "MEMBERS.ANS"));

  pane.SendKeys({"Enter"});
  ASSERT_TRUE(WaitFor(pane, "-/-Pause-/-")) << Dump(pane.Capture());
  int pauses = 0;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (Rows rows = pane.Capture(); !Shows(rows, "press a key") && std::chrono::steady_clock::now() < give_up;
       rows = pane.Capture()) {
    if (!Shows(rows, "-/-Pause-/-")) continue;
    ++pauses;
    pane.SendKeys({"Space"});
    ASSERT_TRUE(WaitUntil([&] { return pane.Capture() != rows; })) << Dump(rows);
  }
  EXPECT_GE(pauses, 1) << "the demo's member roster is longer than a screen";
  ASSERT_TRUE(WaitFor(pane, "press a key")) << Dump(pane.Capture());
  pane.SendKeys({"Space"});
  ASSERT_TRUE(WaitUntil([&] {
    const Rows rows = pane.Capture();
    return Shows(rows, "NOSAUCE.ANS") && !Shows(rows, "press a key");
  })) << Dump(pane.Capture());

  pane.SendKeys({"Escape"});
  ASSERT_TRUE(WaitFor(pane, "HOLD ON - CLEARING TEMP DIRECTORY")) << Dump(pane.Capture());
  ASSERT_TRUE(WaitFor(pane, "qUORBEX pack #2")) << Dump(pane.Capture());
  EXPECT_TRUE(!fs::exists(extraction) || fs::is_empty(extraction))
      << "the door empties its directory when the caller leaves";

  pane.SendKeys({"Escape"});
  EXPECT_EQ(host.After("left: door ended with "), "exit code 0") << host.Log();
  EXPECT_TRUE(WaitFor(pane, "telnet-ended")) << Dump(pane.Capture());
  EXPECT_TRUE(WaitUntil([&] { return !fs::exists(temp); })) << "doorhost removes the directory";
}

// The door's extractor must not get the caller's connection: a stand-in
// pkunzip.exe notes where each of its descriptors leads.
TEST_F(DoorTerminalTest, TheExtractorInheritsNoDescriptorOfTheCaller) {
  if (!fs::exists(kBinDir / "doorhost")) GTEST_SKIP() << "doorhost is not built at " << kBinDir / "doorhost";
  const fs::path door = scratch_.Path() / "door";
  fs::create_directory(door);
  {
    std::ofstream script(door / "pkunzip.exe");
    script << "#!/bin/sh\nfor fd in /proc/$$/fd/*; do echo \"${fd##*/} $(readlink $fd)\"; done > "
           << (scratch_.Path() / "descriptors").string() << "\n";
  }
  fs::permissions(door / "pkunzip.exe", fs::perms::owner_all);
  std::ofstream(door / "pack.zip") << "PK";
  std::ofstream(door / "packs.dat", std::ios::binary) << door_testing::PackRecord("a pack", (door / "pack.zip").string());
  const proof::Doorhost host(kBinDir, door, scratch_.Path() / "doorhost.log");
  const int port = host.Port();
  ASSERT_GT(port, 0) << host.Log();

  const int caller = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(caller, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  std::string heard;
  auto hear = [&](const std::string& text) {
    return WaitUntil([&] {
      char buffer[4096];
      const ssize_t n = ::recv(caller, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) heard.append(buffer, static_cast<std::size_t>(n));
      return heard.find(text) != std::string::npos;
    });
  };
  ASSERT_TRUE(hear("a pack")) << heard;
  ASSERT_EQ(::send(caller, "\r", 1, MSG_NOSIGNAL), 1);
  ASSERT_TRUE(hear("HOLD ON - UNZIPPING ANSI PACK\x1B[2J")) << heard;
  const std::string descriptors = ReadWhole(scratch_.Path() / "descriptors");
  EXPECT_NE(descriptors.find("0 /dev/null"), std::string::npos) << descriptors;
  EXPECT_EQ(descriptors.find("socket:"), std::string::npos) << descriptors;
  ASSERT_EQ(::send(caller, "\x1B", 1, MSG_NOSIGNAL), 1);
  ASSERT_TRUE(hear("CLEARING TEMP DIRECTORY")) << heard;
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(::send(caller, "\x1B", 1, MSG_NOSIGNAL), 1);
  EXPECT_EQ(host.After("left: door ended with "), "exit code 0") << host.Log();
  ::close(caller);
}

}  // namespace
