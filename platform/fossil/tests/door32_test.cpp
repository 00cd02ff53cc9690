// DOOR32.SYS: the drop file's lines, and a door started as a BBS starts it,
// with the caller's socket inherited and named in the file.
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

TEST(Door32ParseTest, TakesTheCallerAndNodeFromLinesThreeToElevenWhereTheyAreThere) {
  const struct {
    std::string text;
    Door32Session session;
  } cases[] = {
      {DropFile("2", "5"), {"jdoe", 60, 1, 1}},
      {DropFile("2", "5", "\n"), {"jdoe", 60, 1, 1}},
      {"2\r\n5\r\n", {}},
      {"2\n5\n38400\nBBS\n3\nJane Doe\n Dark Elf \n", {"Dark Elf", {}, {}, {}}},
      {"2\n5\n38400\nBBS\n3\nJane Doe\njdoe\n30\n7", {"jdoe", 7, {}, {}}},  // the last line without its end
      {"2\n5\n38400\nBBS\n3\nJane Doe\njdoe\n30\nlots\n1\n12\n", {"jdoe", {}, 1, 12}},
      {"2\n5\n38400\nBBS\n3\nJane Doe\njdoe\n30\n-4\nANSI\n3\nextra\n", {"jdoe", {}, {}, 3}},
  };
  for (const auto& c : cases) {
    const ParsedDoor32 parsed = ParseDoor32(c.text);
    ASSERT_TRUE(parsed.connection) << ::testing::PrintToString(c.text) << ": " << parsed.error;
    EXPECT_EQ(parsed.session.user_handle, c.session.user_handle) << ::testing::PrintToString(c.text);
    EXPECT_EQ(parsed.session.minutes_left, c.session.minutes_left) << ::testing::PrintToString(c.text);
    EXPECT_EQ(parsed.session.emulation, c.session.emulation) << ::testing::PrintToString(c.text);
    EXPECT_EQ(parsed.session.node, c.session.node) << ::testing::PrintToString(c.text);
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

TEST_F(Door32FileTest, NamesTheDescriptorAsPlainOrTelnetAndRefusesALocalCaller) {
  std::string error;
  // A BBS that speaks telnet to the caller itself hands over the bytes alone.
  const auto passthru = ResolveDoor32(Setting(DropFile("2", "9"), true), error);
  ASSERT_TRUE(passthru.connection) << error;
  EXPECT_EQ(passthru.connection->kind, LinkKind::kDescriptor);
  EXPECT_EQ(passthru.connection->descriptor, 9);
  EXPECT_FALSE(passthru.connection->telnet);
  EXPECT_TRUE(passthru.connection->utf8);
  EXPECT_EQ(passthru.session.user_handle, "jdoe");

  PortConfig own_socket = Setting(DropFile("2", "9"));
  own_socket.telnet = true;
  const auto telnet = ResolveDoor32(own_socket, error);
  ASSERT_TRUE(telnet.connection) << error;
  EXPECT_TRUE(telnet.connection->telnet);
  EXPECT_TRUE(telnet.connection->telnet_negotiated) << "the BBS has negotiated already";
  EXPECT_FALSE(telnet.connection->utf8);

  const auto serial = ResolveDoor32(Setting(DropFile("1", "4")), error);
  ASSERT_TRUE(serial.connection) << error;
  EXPECT_EQ(serial.connection->descriptor, 4);
  EXPECT_FALSE(serial.connection->telnet);

  EXPECT_FALSE(ResolveDoor32(Setting(DropFile("0", "0")), error).connection);
  EXPECT_NE(error.find("comm type 0 (local)"), std::string::npos) << error;
}

TEST_F(Door32FileTest, AMissingNameIsTriedInTheOtherLetterCase) {
  const struct {
    const char* written;
    const char* named;
    bool found;
  } cases[] = {
      {"door32.sys", "DOOR32.SYS", true},
      {"DOOR32.SYS", "door32.sys", true},
      {"DOOR32.SYS", "Door32.Sys", true},
      {"door32.sys", "Door32.Sys", false},  // only the two whole-name cases
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.written) + " named as " + c.named);
    fs::remove_all(directory_);
    fs::create_directory(directory_);
    PortConfig setting = Setting(DropFile("1", "6"));
    fs::rename(setting.drop_file, directory_ / c.written);
    setting.drop_file = (directory_ / c.named).string();
    std::string error;
    const auto resolved = ResolveDoor32(setting, error);
    EXPECT_EQ(resolved.connection.has_value(), c.found) << error;
    if (!c.found) {
      EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
    }
  }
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
    EXPECT_FALSE(ResolveDoor32(c.setting, error).connection) << c.setting.drop_file;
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
  const struct {
    const char* name;
    const char* comm_type;
    bool tcp;
    const char* options;
  } setups[] = {
      {"comm type 1 on a socketpair", "1", false, ""},
      {"comm type 2, the BBS speaking telnet", "2", true, ""},
      {"comm type 2, the caller's own telnet socket", "2", true, ",telnet"},
  };
  for (const auto& setup : setups) {
    SCOPED_TRACE(setup.name);
    const bool telnet = *setup.options != '\0';
    BbsConnection bbs(setup.tcp);
    const PortConfig setting = Setting(DropFile(setup.comm_type, std::to_string(bbs.door)));
    Door door(StartDoor(bbs.door, bbs.door, "door32:" + setting.drop_file + setup.options, directory_.string(),
                        bbs.door));
    // The BBS closes its copy; the door holds the caller now.
    if (setup.tcp) {
      close(bbs.door);
      bbs.door = -1;
    } else {
      bbs.pair->CloseDoorEnd();
    }
    std::string greeting = ReadUntilQuiet(bbs.peer, 300);
    EXPECT_EQ(greeting, "READY " + directory_.string() + " marked\r\n") << "the BBS negotiated already";
    if (telnet) {
      // Commands, a subnegotiation and CR NUL are the telnet layer's; a
      // doubled 0xFF is one byte of data, sent back doubled.
      WriteAll(bbs.peer, "a\xff\xf1" "b\xff\xfa\x1f\x00\x50\xff\xf0" "c\r\0d\xff\xff" "e"s);
      EXPECT_EQ(ReadFor(bbs.peer, 8), "abc\rd\xff\xff" "e");
    } else {
      // Every byte once each way, 0xFF too.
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

}  // namespace
}  // namespace fossil
