// The built door started as a BBS that writes DOOR32.SYS starts it: the
// caller's socket inherited, its handle in the drop file. A whole session on
// the demo door as a plain byte stream (comm type 1, and comm type 2 from a
// BBS that speaks telnet itself) and as telnet (comm type 2 with ,telnet,
// the caller's keys among telnet commands) gives the same screens.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "proof_support.h"
#include "spawn_process.h"
#include "test_child.h"
#include "test_files.h"
#include "utf8_codec.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace std::string_literals;

const fs::path kBinDir = QBX_BIN_DIR;
const fs::path kDemoDoor = proof::DemoDoorDirectory();
const std::string kTelnetOffer = "\xff\xfb\x01\xff\xfb\x03\xff\xfb\x00\xff\xfd\x00"s;

struct Session {
  std::string stream;   // all the caller got
  std::string failure;  // empty when the session went through
  int exit_code = -1;
  std::string door_errors;
};

// Starts the door on the demo door directory with FOSSIL_COM1=door32:<drop
// file>, `handle` inherited; the door's standard error goes to `errors`.
pid_t StartDoor(const fs::path& drop_file, int handle, const fs::path& temp, const fs::path& errors,
                const std::string& options) {
  const int error_file = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  platform::SpawnRequest request;
  request.argv = {(kBinDir / "pakshow").string(), "1", "38400", temp.string()};
  request.environment = platform::EnvironmentWith("FOSSIL_COM1", "door32:" + drop_file.string() + options);
  request.directory = kDemoDoor.string();
  request.input = platform::kNullDevice;
  request.output = platform::kNullDevice;
  if (error_file >= 0) request.error = error_file;
  request.pass = {{handle, handle}};
  request.inherit_open_descriptors = true;
  request.group = platform::ChildGroup::kOwnSession;
  const pid_t pid = platform::Spawn(request);
  if (error_file >= 0) close(error_file);
  return pid;
}

// A drop file as BBSes write it: eleven lines, CR LF.
std::string FullDropFile(int comm_type, int handle) {
  return std::to_string(comm_type) + "\r\n" + std::to_string(handle) +
         "\r\n38400\r\nQuorbex WHQ\r\n1\r\nJane Doe\r\njdoe\r\n100\r\n60\r\n1\r\n1\r\n";
}

// Only what names the connection.
std::string ShortDropFile(int comm_type, int handle) {
  return std::to_string(comm_type) + "\n" + std::to_string(handle) + "\n";
}

// Opens the demo's second pack, views its first file through every pause,
// leaves the pack and the door. A telnet caller's Enter is CR NUL, and
// telnet commands come between its keys.
Session CallDoor(int comm_type, const std::string& options = "",
                 std::string (*drop_file)(int, int) = FullDropFile) {
  Session session;
  const bool telnet = options.find(",telnet") != std::string::npos;
  const test_files::ScratchDirectory scratch("door32_session-");
  const proof::LoopbackListener bbs;
  proof::Connection caller(proof::ConnectLoopback(bbs.Port()));
  const int handle = bbs.Accept(5s);
  if (!caller.Open() || handle < 0) {
    session.failure = "no connection";
    return session;
  }
  proof::WriteWhole(scratch.Path() / "DOOR32.SYS", drop_file(comm_type, handle));
  fs::create_directory(scratch.Path() / "temp");
  const pid_t door =
      StartDoor(scratch.Path() / "DOOR32.SYS", handle, scratch.Path() / "temp", scratch.Path() / "errors", options);
  close(handle);  // the BBS hands the caller over

  const std::string noise = telnet ? "\xff\xf1\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0"s : "";
  const std::string enter = telnet ? "\r\0"s : "\r";
  auto hear = [&](const std::string& text, std::size_t from) {
    if (caller.Hear(text, 30s, from)) return true;
    session.failure = "never heard \"" + text + "\" after byte " + std::to_string(from);
    return false;
  };
  auto play = [&] {
    if (!hear("qUORBEX pack #3", 0)) return;
    caller.Send("\x1B[B" + noise + enter);
    if (!hear("NOSAUCE.ANS", 0)) return;
    std::size_t from = caller.Heard().size();
    caller.Send(noise + enter);
    while (true) {
      if (!proof::WaitUntil(
              [&] {
                caller.Drain();
                return caller.Heard().find("-/-Pause-/-", from) != std::string::npos ||
                       caller.Heard().find("press a key", from) != std::string::npos || caller.Ended();
              },
              30s) ||
          caller.Ended()) {
        session.failure = "the file view stopped after byte " + std::to_string(from);
        return;
      }
      const std::size_t end = caller.Heard().find("press a key", from);
      if (end != std::string::npos) {
        from = end;
        break;
      }
      from = caller.Heard().find("-/-Pause-/-", from) + 1;
      caller.Send(" " + noise);
    }
    caller.Send(" ");
    if (!hear("NOSAUCE.ANS", from)) return;
    from = caller.Heard().size();
    caller.Send(noise + "\x1B");
    if (!hear("HOLD ON - CLEARING TEMP DIRECTORY", from)) return;
    if (!hear("qUORBEX pack #3", caller.Heard().find("HOLD ON - CLEARING", from))) return;
    caller.Send("\x1B");
    if (!caller.HearEnd(30s)) session.failure = "the door did not hang up after the caller left";
  };
  play();
  if (door <= 0) {
    session.failure = "the door could not be started";
  } else {
    session.exit_code = test_child::WaitOrKill(door, 30s).ExitCode();
  }
  session.stream = caller.Heard();
  session.door_errors = test_files::ReadWhole(scratch.Path() / "errors");
  return session;
}

// The data of a telnet stream: 0xFF 0xFF is one 0xFF; what the door offers
// of its own first is left out.
std::string TelnetData(std::string stream) {
  if (stream.starts_with(kTelnetOffer)) stream.erase(0, kTelnetOffer.size());
  std::string data;
  for (std::size_t i = 0; i < stream.size(); ++i) {
    data += stream[i];
    if (stream[i] == '\xff' && i + 1 < stream.size() && stream[i + 1] == '\xff') ++i;
  }
  return data;
}

TEST(DoorDropFileTest, AWholeSessionOnTheSocketTheDropFileNamesPlainShortAndAsTelnet) {
  if (!fs::exists(kBinDir / "pakshow")) GTEST_SKIP() << "the door is not built at " << kBinDir / "pakshow";
  if (!fs::exists(kDemoDoor / "packs.dat")) GTEST_SKIP() << "the demo door is not built at " << kDemoDoor;
  const Session plain = CallDoor(1);
  ASSERT_EQ(plain.failure, "") << ::testing::PrintToString(plain.stream);
  EXPECT_EQ(plain.exit_code, 0);
  // Standard error holds the sysop log, and no complaint of the driver.
  EXPECT_EQ(plain.door_errors.find("fossil:"), std::string::npos) << plain.door_errors;
  EXPECT_NE(plain.door_errors.find("end: exit code 0"), std::string::npos) << plain.door_errors;
  EXPECT_EQ(plain.stream.find(kTelnetOffer), std::string::npos) << "no telnet on a plain stream";

  for (const Session& same : {CallDoor(2), CallDoor(1, "", ShortDropFile)}) {
    ASSERT_EQ(same.failure, "") << ::testing::PrintToString(same.stream);
    EXPECT_EQ(same.exit_code, 0);
    EXPECT_EQ(same.stream, plain.stream);
  }

  const Session telnet = CallDoor(2, ",telnet");
  ASSERT_EQ(telnet.failure, "") << ::testing::PrintToString(telnet.stream);
  EXPECT_EQ(telnet.exit_code, 0);
  EXPECT_EQ(telnet.door_errors.find("fossil:"), std::string::npos) << telnet.door_errors;
  EXPECT_EQ(TelnetData(telnet.stream), plain.stream);
}

// A caller on a UTF-8 terminal gets the same session in UTF-8, with the
// cursor homed after each clear of the screen.
TEST(DoorDropFileTest, AUtf8SessionIsThePlainSessionInUtf8) {
  if (!fs::exists(kBinDir / "pakshow")) GTEST_SKIP() << "the door is not built at " << kBinDir / "pakshow";
  if (!fs::exists(kDemoDoor / "packs.dat")) GTEST_SKIP() << "the demo door is not built at " << kDemoDoor;
  const Session plain = CallDoor(1);
  ASSERT_EQ(plain.failure, "") << ::testing::PrintToString(plain.stream);
  const Session utf8 = CallDoor(1, ",utf8");
  ASSERT_EQ(utf8.failure, "") << ::testing::PrintToString(utf8.stream);
  EXPECT_EQ(utf8.exit_code, 0);
  ASSERT_NE(utf8.stream, plain.stream);

  std::string stream = utf8.stream;
  fossil::Utf8Codec codec;
  std::vector<std::uint8_t> bytes(stream.begin(), stream.end());
  bytes.resize(codec.Decode(bytes.data(), bytes.size(), bytes.data()));
  std::string cp437(bytes.begin(), bytes.end());
  std::size_t homes = 0;
  for (std::size_t at = cp437.find("\x1B[2J\x1B[H"); at != std::string::npos; at = cp437.find("\x1B[2J\x1B[H", at)) {
    cp437.erase(at + 4, 3);
    at += 4;
    ++homes;
  }
  EXPECT_GT(homes, 0u);
  EXPECT_EQ(cp437, plain.stream);
}

}  // namespace
