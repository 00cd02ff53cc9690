// DOOR32.SYS: the drop file's first two lines, and a door started as a BBS
// starts it, with the caller's socket inherited and named in the file.
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "door32_drop_file.h"
#include "link_fixture.h"

namespace fossil {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::AllByteValues;
using testing::Door;
using testing::ReadFor;
using testing::ReadUntilQuiet;
using testing::SocketPair;
using testing::StartDoor;
using testing::TcpListener;
using testing::WriteAll;

// What a BBS writes: eleven lines, CR LF.
std::string DropFile(const std::string& type, const std::string& handle, const std::string& end = "\r\n") {
  std::string text = type + end + handle + end;
  for (const char* rest : {"38400", "Quorbex WHQ", "17", "Jane Doe", "jdoe", "100", "60", "1", "1"}) {
    text += rest + end;
  }
  return text;
}

TEST(Door32ParseTest, TakesTheCommTypeAndHandleOfEveryWellFormedFile) {
  const struct {
    std::string text;
    Door32CommType type;
    int handle;
  } cases[] = {
      {DropFile("2", "5"), Door32CommType::kTelnet, 5},
      {DropFile("1", "12", "\n"), Door32CommType::kSerial, 12},
      {DropFile("0", "0"), Door32CommType::kLocal, 0},
      {"2\n7\n", Door32CommType::kTelnet, 7},  // only what the driver needs
      {" 2 \r\n\t7\r\n", Door32CommType::kTelnet, 7},
  };
  for (const auto& c : cases) {
    const ParsedDoor32 parsed = ParseDoor32(c.text);
    ASSERT_TRUE(parsed.connection) << ::testing::PrintToString(c.text) << ": " << parsed.error;
    EXPECT_EQ(parsed.connection->type, c.type);
    EXPECT_EQ(parsed.connection->handle, c.handle);
  }
}

TEST(Door32ParseTest, RefusesMalformedFilesWithOneLine) {
  const struct {
    std::string text;
    const char* reason_part;
  } cases[] = {
      {"", "is empty"},
      {"2", "ends in line 1"},
      {"2\r\n", "ends before the end of line 2"},
      {"2\r\n5", "ends before the end of line 2"},  // cut: 5 may have been 57
      {DropFile("3", "5"), "comm type \"3\", not 0 (local), 1 (serial) or 2 (telnet)"},
      {DropFile("-1", "5"), "comm type \"-1\""},
      {DropFile("telnet", "5"), "comm type \"telnet\""},
      {DropFile("", "5"), "comm type \"\""},
      {"2\r5\r38400\r", "ends in line 1, the comm type (lines end in CR LF or LF)"},
      {DropFile("2", "socket"), "handle \"socket\", not a descriptor number"},
      {DropFile("2", "-3"), "handle \"-3\""},
      {DropFile("2", "99999999999"), "handle \"99999999999\""},
      {DropFile("2", std::string(40, '7')), "handle \"77777777777777777777...\""},
  };
  for (const auto& c : cases) {
    const ParsedDoor32 parsed = ParseDoor32(c.text);
    EXPECT_FALSE(parsed.connection) << ::testing::PrintToString(c.text);
    EXPECT_NE(parsed.error.find(c.reason_part), std::string::npos) << parsed.error;
    EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << parsed.error;
  }
}

class Door32FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/door32-test-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    directory_ = name;
  }
  void TearDown() override { fs::remove_all(directory_); }
  // The setting for a drop file holding `text`.
  PortConfig Setting(const std::string& text, bool utf8 = false) {
    const fs::path path = directory_ / "DOOR32.SYS";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    PortConfig config;
    config.kind = LinkKind::kDoor32;
    config.drop_file = path.string();
    config.utf8 = utf8;
    return config;
  }
  fs::path directory_;
};

TEST_F(Door32FileTest, NamesTheDescriptorAsTelnetOrPlainAndRefusesALocalCaller) {
  std::string error;
  const auto telnet = ResolveDoor32(Setting(DropFile("2", "9"), true), error);
  ASSERT_TRUE(telnet) << error;
  EXPECT_EQ(telnet->kind, LinkKind::kDescriptor);
  EXPECT_EQ(telnet->descriptor, 9);
  EXPECT_TRUE(telnet->telnet);
  EXPECT_TRUE(telnet->telnet_negotiated) << "the BBS has negotiated already";
  EXPECT_TRUE(telnet->utf8);

  const auto serial = ResolveDoor32(Setting(DropFile("1", "4")), error);
  ASSERT_TRUE(serial) << error;
  EXPECT_EQ(serial->descriptor, 4);
  EXPECT_FALSE(serial->telnet);
  EXPECT_FALSE(serial->utf8);

  EXPECT_FALSE(ResolveDoor32(Setting(DropFile("0", "0")), error));
  EXPECT_NE(error.find("comm type 0 (local)"), std::string::npos) << error;
}

TEST_F(Door32FileTest, AFileThatCannotBeReadIsOneLineAndNeverAHang) {
  PortConfig missing = Setting("");
  missing.drop_file = (directory_ / "nonexistent" / "DOOR32.SYS").string();
  PortConfig directory = Setting("");
  directory.drop_file = directory_.string();
  PortConfig fifo = Setting("");
  fifo.drop_file = (directory_ / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.drop_file.c_str(), 0600), 0);
  const struct {
    PortConfig setting;
    const char* reason_part;
  } cases[] = {
      {missing, "cannot read the drop file: No such file or directory"},
      {directory, "not a regular file"},
      {fifo, "not a regular file"},  // no writer: a blocking open would never return
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(ResolveDoor32(c.setting, error)) << c.setting.drop_file;
    EXPECT_NE(error.find(c.reason_part), std::string::npos) << error;
  }
}

// The caller's end and the door's, as the BBS holds them: an accepted TCP
// socket for a telnet caller, a socketpair for a plain byte stream.
struct BbsConnection {
  explicit BbsConnection(bool tcp) {
    if (tcp) {
      listener = std::make_unique<TcpListener>();
      peer = testing::ConnectLoopback(listener->port);
      door = listener->Accept();
    } else {
      pair = std::make_unique<SocketPair>();
      peer = pair->peer;
      door = pair->door;
    }
  }
  ~BbsConnection() {
    if (listener) {
      close(peer);
      close(door);
    }
  }
  std::unique_ptr<TcpListener> listener;
  std::unique_ptr<SocketPair> pair;
  int peer = -1;
  int door = -1;
};

TEST_F(Door32FileTest, ADoorServesTheCallerNamedInTheDropFile) {
  for (const bool telnet : {false, true}) {
    SCOPED_TRACE(telnet ? "comm type 2" : "comm type 1");
    BbsConnection bbs(telnet);
    const PortConfig setting = Setting(DropFile(telnet ? "2" : "1", std::to_string(bbs.door)));
    Door door(StartDoor(bbs.door, bbs.door, "door32:" + setting.drop_file, directory_.string(), bbs.door));
    // The BBS closes its copy; the door holds the caller now.
    if (telnet) {
      close(bbs.door);
      bbs.door = -1;
    } else {
      bbs.pair->CloseDoorEnd();
    }
    std::string greeting = ReadUntilQuiet(bbs.peer, 300);
    // The BBS negotiated already; what the door offers of its own is the
    // port's business and checked there.
    if (telnet && greeting.starts_with("\xff")) greeting.erase(0, greeting.find("READY"));
    EXPECT_EQ(greeting, "READY " + directory_.string() + " marked\r\n");
    if (telnet) {
      // Commands, a subnegotiation and CR NUL are the telnet layer's; a
      // doubled 0xFF is one byte of data, sent back doubled.
      WriteAll(bbs.peer, "a\xff\xf1" "b\xff\xfa\x1f\x00\x50\xff\xf0" "c\r\0d\xff\xff" "e"s);
      EXPECT_EQ(ReadFor(bbs.peer, 8), "abc\rd\xff\xff" "e");
    } else {
      const std::string all = AllByteValues();
      std::string escaped;  // '~' starts a command of the test door
      for (const char c : all) escaped += c == '~' ? "~~" : std::string(1, c);
      WriteAll(bbs.peer, escaped);
      EXPECT_EQ(ReadFor(bbs.peer, all.size()), all);
    }
    WriteAll(bbs.peer, "~q");
    EXPECT_EQ(ReadFor(bbs.peer, 5), "BYE\r\n");
    EXPECT_EQ(door.Wait(), 0);
  }
}

// Enable once the port keeps to the BBS's negotiation (telnet_negotiated).
TEST_F(Door32FileTest, ATelnetDoorLeavesTheBbsNegotiationAsItIs) {
  BbsConnection bbs(true);
  const PortConfig setting = Setting(DropFile("2", std::to_string(bbs.door)));
  Door door(StartDoor(bbs.door, bbs.door, "door32:" + setting.drop_file, directory_.string(), bbs.door));
  EXPECT_EQ(ReadUntilQuiet(bbs.peer, 300), "READY " + directory_.string() + " marked\r\n");
  WriteAll(bbs.peer, "~q");
  EXPECT_EQ(ReadFor(bbs.peer, 5), "BYE\r\n");
  EXPECT_EQ(door.Wait(), 0);
}

}  // namespace
}  // namespace fossil
