// A code page 437 caller on an xterm-like terminal, through doorhost with
// --home: the caller's stream is the plain one with ESC[H after every
// ESC[2J, and the README's recipe (luit and telnet in a terminal) shows the
// caller what the sysop's screen shows.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "demo_door_session.h"
#include "proof_support.h"
#include "test_files.h"
#include "tmux_pane.h"

namespace {

namespace fs = std::filesystem;
using terminal_testing::Dump;
using terminal_testing::Shows;
using terminal_testing::TmuxPane;
using Rows = std::vector<std::string>;

const fs::path kBinDir = QBX_BIN_DIR;
const fs::path kDemoDoor = proof::DemoDoorDirectory();
const std::string kClear = "\x1B[2J";
const std::string kHome = "\x1B[H";
const std::string kPause = "-/-Pause-/-";
const std::string kPressAKey = "press a key";

// Asks the shell that std::system starts: command -v exits with 0 when it finds the name in PATH,
// and its output is thrown away. The name goes into the command line unquoted, so pass plain
// command names such as "luit".
bool ToolAvailable(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Counts matches that do not overlap, as the search resumes behind the whole match: "aa" is found
// twice in "aaaa". `part` must not be empty, or the search would never move on.
std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// `stream` without the ESC[H right behind each ESC[2J; `removed` counts them.
std::string WithoutHomeAfterClear(const std::string& stream, std::size_t& removed) {
  // Copies the stream in stretches that end behind a clear screen. For "a", ESC[2J, ESC[H, "b" the
  // clear is at 1 and `after` is 5, so bytes 0 to 4 are copied, `copied` becomes 8 and the last
  // append adds the "b".
  std::string rest;
  removed = 0;
  std::size_t copied = 0;
  for (std::size_t at = stream.find(kClear); at != std::string::npos; at = stream.find(kClear, at + kClear.size())) {
    const std::size_t after = at + kClear.size();
    // A clear at the very end of the stream is fine: compare accepts a position equal to the size
    // and reports a difference. A clear without ESC[H leaves `copied` alone, so its bytes go along
    // with the next stretch.
    if (stream.compare(after, kHome.size(), kHome) != 0) continue;
    rest.append(stream, copied, after - copied);
    copied = after + kHome.size();
    ++removed;
  }
  rest.append(stream, copied);
  return rest;
}

class DoorHomeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp and googletest then leaves out the test body, so the tests can
    // rely on the programs and the demo door being there.
    if (!fs::exists(kBinDir / "doorhost")) GTEST_SKIP() << "doorhost is not built at " << kBinDir / "doorhost";
    if (!fs::exists(kBinDir / "pakshow")) GTEST_SKIP() << "the door is not built at " << kBinDir / "pakshow";
    if (!fs::exists(kDemoDoor / "packs.dat")) GTEST_SKIP() << "the demo door is not built at " << kDemoDoor;
  }
  const test_files::ScratchDirectory scratch_{"door_home-"};
};

TEST_F(DoorHomeTest, AHomeSessionIsThePlainSessionWithEscHAfterEveryClearScreen) {
  const proof::Doorhost plain(kBinDir, kDemoDoor, scratch_ / "plain.log");
  const proof::Doorhost home(kBinDir, kDemoDoor, scratch_ / "home.log", {}, {"--home"});
  // The member roster: a file longer than a screen, so its pauses are in it.
  const proof::DemoSession plain_session = proof::CallDemoDoor(plain, 1);
  // Checked before the second call, so that a broken plain session is reported with its own log
  // and not as a difference between the two.
  ASSERT_EQ(plain_session.failure, "") << plain.Log();
  const proof::DemoSession home_session = proof::CallDemoDoor(home, 1);
  ASSERT_EQ(home_session.failure, "") << home.Log();
  EXPECT_GE(plain_session.pauses, 1);

  const std::size_t clears = Count(plain_session.stream, kClear);
  EXPECT_GE(clears, 3u) << "the menu, the list and the file each clear the screen";
  EXPECT_EQ(Count(home_session.stream, kClear), clears);
  std::size_t removed = 0;
  const std::string home_without = WithoutHomeAfterClear(home_session.stream, removed);
  EXPECT_EQ(removed, clears) << "every clear screen is followed by ESC[H";
  // ESC[H is three bytes long, so a plain stream with 3 clears has to be exactly 9 bytes shorter
  // than the one with --home.
  EXPECT_EQ(home_session.stream.size(), plain_session.stream.size() + clears * kHome.size());
  // Compared inside EXPECT_TRUE, so that a mismatch prints the message and not two whole streams
  // of escape sequences.
  EXPECT_TRUE(home_without == plain_session.stream) << "apart from ESC[H the streams differ";
  EXPECT_EQ(Count(plain_session.stream, kClear + kHome), 0u) << "the plain session has no ESC[H of its own after a clear";
}

// The caller as the README says, in one 80x25 tmux pane; the sysop's screen
// of the same door in another: a door command that gives the door that pane
// as its standard input and output, where its local screen is drawn.
class RecipeTest : public DoorHomeTest {
 protected:
  void SetUp() override {
    DoorHomeTest::SetUp();
    // A skip in the base SetUp returns from that function only; without this check the rest of
    // this one would run on.
    if (IsSkipped()) return;
    if (!terminal_testing::TmuxAvailable()) GTEST_SKIP() << "tmux is not installed (scripts/install-deps.sh installs it)";
    if (!ToolAvailable("luit") || !ToolAvailable("telnet")) {
      GTEST_SKIP() << "luit or telnet is missing (scripts/install-deps.sh installs them)";
    }
  }

  // One stop of the recipe: its name and the rows of both panes. The rows may differ, and it is
  // for the tests to judge whether they should.
  struct Moment {
    std::string name;
    Rows caller;
    Rows sysop;
  };

  // Both panes once the caller's shows `ready` and neither changes any more;
  // a sysop's screen a moment behind gets a few seconds to catch up.
  static bool Settle(const TmuxPane& caller, const TmuxPane& sysop, const std::function<bool(const Rows&)>& ready,
                     Moment& moment) {
    // A poll succeeds when the caller's pane is ready and both panes are the same 200 ms later, so
    // a screen that is still being drawn is not taken. `ready` is asked before the sleep, and a
    // poll that comes too early costs no delay.
    const bool settled = terminal_testing::WaitUntil(
        [&] {
          const Rows caller_rows = caller.Capture();
          const Rows sysop_rows = sysop.Capture();
          if (!ready(caller_rows)) return false;
          std::this_thread::sleep_for(std::chrono::milliseconds(200));
          return caller.Capture() == caller_rows && sysop.Capture() == sysop_rows;
        },
        std::chrono::seconds(15));
    if (!settled) return false;
    // The result is ignored on purpose of the comparison: if the panes still differ after 3
    // seconds, the last pair stays in `moment` and the stop counts as settled. The test without
    // --home depends on getting such a pair.
    terminal_testing::WaitUntil(
        [&] {
          moment.caller = caller.Capture();
          moment.sysop = sysop.Capture();
          return moment.caller == moment.sysop;
        },
        std::chrono::seconds(3));
    return true;
  }

  // Opens the member roster, reads it through every pause, leaves the pack
  // and the door; the two screens at each stop.
  std::vector<Moment> PlayTheRecipe(bool home) {
    std::vector<Moment> moments;
    // The pane writes the name of its terminal to a file, then sleeps to keep that terminal open
    // for the door. The sleep reads nothing, so it takes no input away from the door.
    TmuxPane sysop(80, 25, "tty > " + (scratch_ / "sysop-tty").string() + "; exec sleep 600");
    std::string tty;
    EXPECT_TRUE(terminal_testing::WaitUntil(
        [&] {
          // tty ends its output with a newline; waiting for it keeps a name that is only half
          // written from being used.
          tty = test_files::ReadWhole(scratch_ / "sysop-tty");
          return tty.ends_with("\n");
        },
        std::chrono::seconds(10)));
    if (tty.empty()) return moments;
    tty.pop_back();
    const fs::path door = scratch_ / "door-with-sysop-screen";
    {
      // The block closes the stream, so the script is flushed and no longer open for writing when
      // the host executes it.
      std::ofstream script(door);
      // The script passes the host's arguments on and ties the door's input and output to the
      // sysop's pane. With exec the door takes the place of the shell, so the exit code the host
      // sees is the door's own.
      script << "#!/bin/sh\nexec env TERM=tmux-256color " << (kBinDir / "pakshow").string() << " \"$@\" <" << tty
             << " >" << tty << "\n";
    }
    fs::permissions(door, fs::perms::owner_all);
    std::vector<std::string> options = {"--door", door.string()};
    if (home) options.push_back("--home");
    const proof::Doorhost host(kBinDir, kDemoDoor, scratch_ / (home ? "home.log" : "plain.log"), {}, options);
    const int port = host.Port();
    EXPECT_GT(port, 0) << host.Log();
    if (port <= 0) return moments;
    // luit turns the code page 437 bytes into the terminal's encoding and -8 keeps telnet's path
    // at eight bits. The sleep behind them holds the pane open after telnet ends.
    TmuxPane caller(80, 25, "luit -encoding CP437 -- telnet -8 127.0.0.1 " + std::to_string(port) + "; sleep 600");

    // Records a moment only if the screens settled. Otherwise it notes a failure with both screens
    // and returns false, on which the recipe stops early.
    auto stop = [&](const std::string& name, const std::function<bool(const Rows&)>& ready) {
      Moment moment{name, {}, {}};
      const bool settled = Settle(caller, sysop, ready, moment);
      EXPECT_TRUE(settled) << name << "\ncaller:\n" << Dump(caller.Capture()) << "sysop:\n" << Dump(sysop.Capture());
      if (settled) moments.push_back(moment);
      return settled;
    };
    // The inner lambda copies the text, because it is called after `showing` has returned.
    auto showing = [](const std::string& text) { return [text](const Rows& rows) { return Shows(rows, text); }; };

    if (!stop("the menu", showing("qUORBEX pack #3"))) return moments;
    caller.SendKeys({"Down", "Enter"});
    if (!stop("the file list", showing("NOSAUCE.ANS"))) return moments;
    caller.SendKeys({"Enter"});
    for (int pause = 1;; ++pause) {
      // The moment is added first and filled in place; `last` is valid until the next one is
      // added. If the screens do not settle, it is taken out again so that no empty moment reaches
      // the tests.
      Moment& last = moments.emplace_back();
      if (!Settle(caller, sysop,
                  [](const Rows& rows) { return Shows(rows, kPause) || Shows(rows, kPressAKey); }, last)) {
        ADD_FAILURE() << "the file view stopped\n" << Dump(caller.Capture());
        moments.pop_back();
        return moments;
      }
      // A screen with both texts counts as a pause, so the loop ends only when the closing prompt
      // stands alone.
      const bool end = Shows(last.caller, kPressAKey) && !Shows(last.caller, kPause);
      last.name = end ? "the file's end" : "pause " + std::to_string(pause);
      const Rows shown = last.caller;
      caller.SendKeys({"Space"});
      if (end) break;
      // Without this wait the next round could find the same pause still on the screen and count
      // it twice. After the last key the next stop does the waiting.
      EXPECT_TRUE(terminal_testing::WaitUntil([&] { return caller.Capture() != shown; }, std::chrono::seconds(10)));
    }
    if (!stop("the file list again", [](const Rows& rows) {
          return Shows(rows, "NOSAUCE.ANS") && !Shows(rows, kPressAKey);
        })) {
      return moments;
    }
    caller.SendKeys({"Escape"});
    if (!stop("the menu again", showing("qUORBEX pack #3"))) return moments;
    caller.SendKeys({"Escape"});
    EXPECT_EQ(host.After("left: door ended with "), "exit code 0") << host.Log();
    return moments;
  }
};

TEST_F(RecipeTest, WithHomeTheCallersScreenIsTheSysopsAtEveryStop) {
  const std::vector<Moment> moments = PlayTheRecipe(true);
  // The recipe notes its failures without ending the test, so a run that was cut short has to be
  // stopped here, before its few moments are compared.
  ASSERT_FALSE(HasFailure());
  EXPECT_GE(moments.size(), 6u) << "the menu, the list, a pause or more, the end, the list and the menu";
  for (const Moment& moment : moments) {
    EXPECT_EQ(moment.caller, moment.sysop) << moment.name << "\ncaller:\n"
                                           << Dump(moment.caller) << "sysop:\n"
                                           << Dump(moment.sysop);
  }
}

// Without --home the file starts where the list left the cursor.
TEST_F(RecipeTest, WithoutHomeTheCallersFileIsDisplaced) {
  const std::vector<Moment> moments = PlayTheRecipe(false);
  ASSERT_FALSE(HasFailure());
  bool displaced = false;
  for (const Moment& moment : moments) {
    // One pause that differs is enough. Settle has given the sysop's pane its 3 seconds at each of
    // them, so a short lag does not pass for displacement.
    if (moment.name.starts_with("pause") && moment.caller != moment.sysop) displaced = true;
  }
  EXPECT_TRUE(displaced) << "the file looked the same on both screens without ESC[H";
}

}  // namespace
