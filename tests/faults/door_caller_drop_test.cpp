// The caller hangs up at a random moment of a door session: while the menu
// is drawn, while the pack is extracted, while the file list is drawn, while
// a file is sent, at a pause, while the pack is left; on a descriptor handed
// over with telnet, and on a connection the door makes itself. Every time the door
// ends with exit code 1 within a second (no hang, no crash) and leaves the
// sysop's terminal, a tmux pane, as it found it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "proof_support.h"
#include "test_files.h"
#include "tmux_pane.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using proof::Connection;

const fs::path kBinDir = QBX_BIN_DIR;
const fs::path kDemoDoor = proof::DemoDoorDirectory();

enum class Moment { kMenuDraw, kExtraction, kListDraw, kFileSent, kPause, kLeavingPack, kCount };

const char* Name(Moment moment) {
  switch (moment) {
    case Moment::kMenuDraw: return "menu draw";
    case Moment::kExtraction: return "extraction";
    case Moment::kListDraw: return "file list draw";
    case Moment::kFileSent: return "file sent";
    case Moment::kPause: return "pause";
    case Moment::kLeavingPack: return "clearing of the pack";
    default: return "?";
  }
}

// The demo's second pack holds a roster longer than a screen.
const std::string kDown = "\x1B[B";
const std::string kLastMenuRow = "qUORBEX pack #3";
const std::string kUnzipping = "HOLD ON - UNZIPPING ANSI PACK";
const std::string kLastListRow = "NOSAUCE.ANS";
const std::string kPause = "-/-Pause-/-";
const std::string kClearing = "HOLD ON - CLEARING TEMP DIRECTORY";

// Plays the caller up to `moment`, then waits a random while there and
// hangs up. False when the door did not get there.
bool PlayUntil(Moment moment, Connection& caller, std::mt19937& random, std::string& failure) {
  auto pause_for = [&](int most_ms) {
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, most_ms * 1000)(random)));
  };
  auto hear = [&](const std::string& text) {
    if (caller.Hear(text, 10s)) return true;
    failure = "never heard \"" + text + "\"";
    return false;
  };
  if (moment == Moment::kMenuDraw) {
    pause_for(60);
    return true;
  }
  if (!hear(kLastMenuRow)) return false;
  caller.Send(kDown + "\r");
  if (!hear(kUnzipping)) return false;
  if (moment == Moment::kExtraction) {
    pause_for(40);
    return true;
  }
  if (!hear("\x1B[2J")) return false;
  if (moment == Moment::kListDraw) {
    pause_for(15);
    return true;
  }
  if (!hear(kLastListRow)) return false;
  if (moment == Moment::kLeavingPack) {
    caller.Send("\x1B");
    if (!hear(kClearing)) return false;
    pause_for(20);
    return true;
  }
  const std::size_t before_file = caller.Heard().size();
  caller.Send("\r");
  if (moment == Moment::kFileSent) {
    pause_for(30);
    return true;
  }
  if (!caller.Hear(kPause, 10s, before_file)) {
    failure = "never heard the pause";
    return false;
  }
  pause_for(300);
  return true;
}

class DoorCallerDropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!terminal_testing::TmuxAvailable()) GTEST_SKIP() << "tmux is not installed (scripts/install-deps.sh installs it)";
    if (!fs::exists(kBinDir / "pakshow")) GTEST_SKIP() << "the door is not built at " << kBinDir / "pakshow";
    if (!fs::exists(kDemoDoor / "packs.dat")) GTEST_SKIP() << "the demo door is not built at " << kDemoDoor;
  }
};

TEST_F(DoorCallerDropTest, EveryDropEndsTheDoorWithExitCode1WithinASecondAndRestoresTheTerminal) {
  const int rounds = proof::SizeFromEnvironment("QBX_FAULT_ROUNDS", 12);
  std::mt19937 random = proof::SeededGenerator();
  for (int round = 0; round < rounds; ++round) {
    const auto moment = static_cast<Moment>(round % static_cast<int>(Moment::kCount));
    SCOPED_TRACE("round " + std::to_string(round) + ", caller dropped during the " + Name(moment));
    test_files::ScratchDirectory dir("qbx-drop-");
    fs::create_directory(dir.Path() / "temp");
    proof::LoopbackListener listener;
    const std::string d = dir.Path().string();
    const std::string port = std::to_string(listener.Port());
    // Half the rounds the caller comes as a BBS hands one over, a telnet
    // connection open on a descriptor; the other half the door connects.
    const bool handed_over = (round / static_cast<int>(Moment::kCount)) % 2 == 0;
    const std::string door = (kBinDir / "pakshow").string() + " 1 38400 " + d + "/temp";
    const std::string run_door = handed_over ? "bash -c 'exec 3<>/dev/tcp/127.0.0.1/" + port +
                                                   " && FOSSIL_COM1=fd:3,telnet exec " + door + "'"
                                             : "FOSSIL_COM1=tcp:127.0.0.1:" + port + " " + door;
    SCOPED_TRACE(handed_over ? "the caller on descriptor 3, telnet" : "the door connects, raw");
    terminal_testing::TmuxPane pane(80, 25,
                                    "cd " + kDemoDoor.string() + " && stty -g > " + d + "/stty-before && " + run_door +
                                        "; code=$?; date +%s%N > " + d + "/ended; stty -g > " + d +
                                        "/stty-after; echo $code > " + d + "/exit-code; sleep 600");
    Connection caller(listener.Accept(10s));
    ASSERT_TRUE(caller.Open()) << "the door never called in";
    std::string failure;
    ASSERT_TRUE(PlayUntil(moment, caller, random, failure)) << failure << "\n" << caller.Heard();
    const std::int64_t dropped = proof::RealTimeNanoseconds();
    caller.Hangup();

    ASSERT_TRUE(proof::WaitUntil([&] { return !test_files::ReadWhole(dir.Path() / "exit-code").empty(); }, 5s))
        << "the door did not end after the caller hung up";
    EXPECT_EQ(test_files::ReadWhole(dir.Path() / "exit-code"), "1\n");
    const std::int64_t ended = std::stoll(test_files::ReadWhole(dir.Path() / "ended"));
    std::printf("round %d (%s): dropped during the %s after %zu bytes; the door ended %.1f ms later\n", round,
                handed_over ? "fd:3,telnet" : "tcp:", Name(moment), caller.Heard().size(),
                static_cast<double>(ended - dropped) / 1e6);
    EXPECT_LT(ended - dropped, 1'000'000'000) << "the door took " << (ended - dropped) / 1'000'000 << " ms to end";
    EXPECT_EQ(test_files::ReadWhole(dir.Path() / "stty-before"), test_files::ReadWhole(dir.Path() / "stty-after"));
    EXPECT_EQ(pane.Display("#{cursor_flag}"), "1") << "the cursor is shown again";
    if (HasFailure()) break;
  }
}

}  // namespace
