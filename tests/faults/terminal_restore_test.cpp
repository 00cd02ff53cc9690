// applyform and packedit ended at random moments by SIGTERM, by SIGHUP and
// by Ctrl+C: each time the terminal, a tmux pane, is left as it was before
// the program started (stty -g) with its cursor shown, and the program ends
// at once, by that signal or, for Ctrl+C, by the Ctrl+Break rule (255).
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "proof_support.h"
#include "test_files.h"
#include "tmux_pane.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kBinDir = QBX_BIN_DIR;

struct Program {
  std::string name;
  // Key sets that lead to different screens (tmux key names); one is sent
  // before the program is ended.
  std::vector<std::vector<std::string>> ways;
};

const std::vector<Program> kPrograms = {
    {"applyform", {{}, {"Right"}, {"Right", "Right", "Enter"}, {"Enter"}, {"Left", "Enter", "a", "b"}}},
    {"packedit", {{}, {"Down", "Down"}, {"Enter"}, {"Enter", "x", "y", "Enter"}, {"Down", "Up", "Enter", "z"}}},
};

enum class Ending { kTerm, kHangup, kCtrlC, kCount };

const char* Name(Ending ending) {
  switch (ending) {
    case Ending::kTerm: return "SIGTERM";
    case Ending::kHangup: return "SIGHUP";
    default: return "Ctrl+C";
  }
}

int ExpectedExitCode(Ending ending) {
  switch (ending) {
    case Ending::kTerm: return 128 + SIGTERM;
    case Ending::kHangup: return 128 + SIGHUP;
    default: return 255;
  }
}

// Three packs, so that packedit has rows to move over.
std::string SmallPackList() {
  std::string list;
  for (int slot = 0; slot < 3; ++slot) {
    std::string record(317, '\0');
    const std::string description = "pack " + std::to_string(slot);
    record[0] = static_cast<char>(description.size());
    record.replace(1, description.size(), description);
    list += record;
  }
  return list;
}

TEST(TerminalRestoreTest, EndedBySignalsOrCtrlCAtRandomMomentsTheTerminalIsAlwaysRestored) {
  if (!terminal_testing::TmuxAvailable()) GTEST_SKIP() << "tmux is not installed (scripts/install-deps.sh installs it)";
  const int rounds = proof::SizeFromEnvironment("QBX_FAULT_ROUNDS", 12);
  std::mt19937 random = proof::SeededGenerator();
  for (int round = 0; round < rounds; ++round) {
    const Program& program = kPrograms[static_cast<std::size_t>(round) % kPrograms.size()];
    const auto ending = static_cast<Ending>((round / kPrograms.size()) % static_cast<int>(Ending::kCount));
    const fs::path binary = kBinDir / program.name;
    if (!fs::exists(binary)) GTEST_SKIP() << program.name << " is not built at " << binary;
    const auto& keys = program.ways[std::uniform_int_distribution<std::size_t>(0, program.ways.size() - 1)(random)];
    const auto delay = std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 1200)(random));
    std::string trace = "round " + std::to_string(round) + ": " + program.name + ", keys";
    for (const std::string& key : keys) trace += " " + key;
    trace += ", then " + std::to_string(delay.count()) + " ms, then " + Name(ending);
    SCOPED_TRACE(trace);
    std::printf("%s\n", trace.c_str());

    test_files::ScratchDirectory dir("qbx-restore-");
    proof::WriteWhole(dir.Path() / "packs.dat", SmallPackList());
    const std::string d = dir.Path().string();
    terminal_testing::TmuxPane pane(80, 25,
                                    "cd " + d + " && stty -g > stty-before && sh -c 'echo $$ > pid; exec " +
                                        binary.string() + "'; code=$?; stty -g > stty-after; echo $code > exit-code; "
                                        "sleep 600");
    ASSERT_TRUE(proof::WaitUntil([&] { return !test_files::ReadWhole(dir.Path() / "pid").empty(); }, 10s));
    const pid_t pid = std::stoi(test_files::ReadWhole(dir.Path() / "pid"));
    // The program is under way once its screen shows.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 300)(random)));
    if (!keys.empty()) pane.SendKeys(keys);
    std::this_thread::sleep_for(delay);
    if (ending == Ending::kCtrlC) {
      pane.SendKeys({"C-c"});
    } else {
      ::kill(pid, ending == Ending::kTerm ? SIGTERM : SIGHUP);
    }

    ASSERT_TRUE(proof::WaitUntil([&] { return !test_files::ReadWhole(dir.Path() / "exit-code").empty(); }, 5s))
        << "the program did not end";
    EXPECT_EQ(test_files::ReadWhole(dir.Path() / "exit-code"), std::to_string(ExpectedExitCode(ending)) + "\n");
    EXPECT_EQ(test_files::ReadWhole(dir.Path() / "stty-before"), test_files::ReadWhole(dir.Path() / "stty-after"));
    EXPECT_EQ(pane.Display("#{cursor_flag}"), "1") << "the cursor is shown again";
    if (HasFailure()) break;
  }
}

}  // namespace
