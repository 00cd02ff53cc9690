// packedit in a real terminal: a tmux pane of its own runs the built program,
// the test types at it like the sysop and reads the pane.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "editor_test_support.h"
#include "test_files.h"
#include "tmux_pane.h"

using namespace packedit_testing;
using terminal_testing::Shows;
using terminal_testing::TmuxPane;

namespace {

const std::string kBinDir = QBX_BIN_DIR;
const std::string kDescription = "Quorbex winter pack";

std::string Row(const std::vector<std::string>& rows, int row) {
  return row <= static_cast<int>(rows.size()) ? rows[row - 1] : std::string();
}

// Polls the pane until `ready` holds; false after 10 seconds.
bool WaitFor(const TmuxPane& pane, const std::function<bool(const std::vector<std::string>&)>& ready) {
  return terminal_testing::WaitUntil([&] { return ready(pane.Capture()); }, std::chrono::seconds(10));
}

bool WaitForFile(const std::filesystem::path& file) {
  return terminal_testing::WaitUntil([&] { return !ReadWhole(file).empty(); }, std::chrono::seconds(10));
}

std::string Dump(const TmuxPane& pane) { return terminal_testing::Dump(pane.Capture()); }

class PackeditTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!terminal_testing::TmuxAvailable()) GTEST_SKIP() << "tmux is not installed (scripts/install-deps.sh installs it)";
    archive_ = (dir_.Path() / "dark.zip").string();
    WriteWhole(archive_, "PK");
  }

  // packedit in a pane of its own, its environment changed by `environment`
  // (env's arguments); its exit code lands in exit-code.
  std::string PackeditCommand(const std::string& environment = "COMSPEC=/bin/sh PS1='qbx-shell$ '") const {
    return "cd " + dir_.Path().string() + " && env " + environment + " " + kBinDir +
           "/packedit; echo $? > exit-code; sleep 600";
  }

  // `key` starts the interpreter, which shows `prompt` on a cleared screen; a
  // command in it and its exit bring the editor back.
  void ShellAndBack(const TmuxPane& pane, const std::string& key, const std::string& prompt) {
    pane.SendKeys({key});
    ASSERT_TRUE(WaitFor(pane, [&](const auto& rows) { return Shows(rows, prompt); })) << Dump(pane);
    EXPECT_FALSE(Shows(pane.Capture(), "USE UP/DOWN")) << "the interpreter starts on a cleared screen\n" << Dump(pane);
    pane.SendKeys({"echo shell-was-here > marker"}, true);
    pane.SendKeys({"Enter"});
    pane.SendKeys({"exit"}, true);
    pane.SendKeys({"Enter"});
    ASSERT_TRUE(WaitFor(pane, [&](const auto& rows) {
      return Shows(rows, "USE UP/DOWN") && !Shows(rows, prompt) && Row(rows, 3) == "    1 -";
    })) << Dump(pane);
    EXPECT_EQ(ReadWhole(dir_.Path() / "marker"), "shell-was-here\n");
  }

  // Types a description and the archive's path into slot 0.
  void EditSlotZero(const TmuxPane& pane) {
    ASSERT_TRUE(WaitFor(pane, [](const auto& rows) {
      return Row(rows, 24) == "    USE UP/DOWN; ENTER TO EDIT; ESC TO QUIT; 'D' TO SHELL TO DOS";
    })) << Dump(pane);
    pane.SendKeys({"Enter"});
    ASSERT_TRUE(WaitFor(pane, [](const auto& rows) { return Row(rows, 21).starts_with("    Description of pack:"); }));
    pane.SendKeys({kDescription}, true);
    pane.SendKeys({"Enter"});
    ASSERT_TRUE(WaitFor(pane, [](const auto& rows) { return Row(rows, 21).starts_with("    Full path/filename of pack:"); }));
    pane.SendKeys({archive_}, true);
    pane.SendKeys({"Enter"});
  }

  void SaveAndEnd(const TmuxPane& pane) {
    pane.SendKeys({"Escape"});
    ASSERT_TRUE(WaitForFile(dir_.Path() / "exit-code")) << Dump(pane);
    EXPECT_EQ(ReadWhole(dir_.Path() / "exit-code"), "0\n");
    EXPECT_TRUE(ReadWhole(dir_.Path() / "packs.dat") == Record(kDescription, archive_));
  }

  const test_files::ScratchDirectory dir_{"packedit-test-"};
  std::string archive_;
};

TEST_F(PackeditTerminalTest, EditShellToTheInterpreterAndBackThenSave) {
  TmuxPane pane(80, 25, PackeditCommand());
  ASSERT_NO_FATAL_FAILURE(EditSlotZero(pane));
  // Down and Up draw slot 0's row again, now with its description.
  pane.SendKeys({"Down"});
  pane.SendKeys({"Up"});
  const std::string row_two = "    0 - " + kDescription;
  ASSERT_TRUE(WaitFor(pane, [&](const auto& rows) { return Row(rows, 2) == row_two; })) << Dump(pane);

  ASSERT_NO_FATAL_FAILURE(ShellAndBack(pane, "F10", "qbx-shell$"));
  const std::vector<std::string> back = pane.Capture();
  EXPECT_EQ(Row(back, 2), row_two);
  EXPECT_EQ(Row(back, 22), "    " + archive_);
  EXPECT_EQ(Row(back, 20), "    18 -");

  ASSERT_NO_FATAL_FAILURE(SaveAndEnd(pane));
}

// Without COMSPEC, the usual case on Linux, D runs the sysop's SHELL, and
// with no SHELL either /bin/sh; the sysop comes back to the list as from COMSPEC.
TEST_F(PackeditTerminalTest, WithoutCOMSPECDRunsTheSysopsShellElseBinSh) {
  const std::string login_shell = (dir_.Path() / "sysop-shell").string();
  WriteWhole(login_shell, "#!/bin/sh\nPS1='qbx-sysop-shell$ '\nexport PS1\nexec /bin/sh\n");
  std::filesystem::permissions(login_shell, std::filesystem::perms::owner_all);
  const struct {
    const char* name;
    std::string environment;
    std::string prompt;
  } cases[] = {
      {"only SHELL", "-u COMSPEC SHELL=" + login_shell + " PS1='qbx-not-this$ '", "qbx-sysop-shell$"},
      {"neither", "-u COMSPEC -u SHELL PS1='qbx-plain-sh$ '", "qbx-plain-sh$"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir_.Path() / "marker");
    std::filesystem::remove(dir_.Path() / "exit-code");
    TmuxPane pane(80, 25, PackeditCommand(c.environment));
    ASSERT_TRUE(WaitFor(pane, [](const auto& rows) { return Shows(rows, "USE UP/DOWN"); })) << Dump(pane);
    ASSERT_NO_FATAL_FAILURE(ShellAndBack(pane, "D", c.prompt));
    EXPECT_EQ(Row(pane.Capture(), 2), "    0 -");
    pane.SendKeys({"Escape"});
    ASSERT_TRUE(WaitForFile(dir_.Path() / "exit-code")) << Dump(pane);
    EXPECT_EQ(ReadWhole(dir_.Path() / "exit-code"), "0\n");
  }
}

TEST_F(PackeditTerminalTest, TheDoorOffersThePackJustSaved) {
  const std::string pakshow = kBinDir + "/pakshow";
  if (!std::filesystem::exists(pakshow)) GTEST_SKIP() << "the door " << pakshow << " has not been built";
  {
    TmuxPane pane(80, 25, PackeditCommand());
    ASSERT_NO_FATAL_FAILURE(EditSlotZero(pane));
    ASSERT_NO_FATAL_FAILURE(SaveAndEnd(pane));
  }
  std::filesystem::create_directory(dir_.Path() / "temp");
  TmuxPane door(80, 25,
                "cd " + dir_.Path().string() + " && " + pakshow + " 0 38400 " + (dir_.Path() / "temp").string() +
                    "; sleep 600");
  ASSERT_TRUE(WaitFor(door, [](const auto& rows) { return Row(rows, 16).find(kDescription) != std::string::npos; }))
      << Dump(door);
}

}  // namespace
