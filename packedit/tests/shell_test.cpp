#include "shell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "console_testing.h"
#include "editor_fixture.h"
#include "editor_test_support.h"
#include "pack_editor.h"
#include "program.h"

using namespace packedit_testing;

namespace {

class ShellToDosTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    WriteWhole("packs.dat", Record("Alpha", "a.zip") + Record("Beta", "b.zip"));
  }

  // A command interpreter that notes each run in shell-ran and leaves at once.
  std::string Interpreter() {
    const std::filesystem::path script = dir.Path() / "interpreter.sh";
    WriteWhole(script, "#!/bin/sh\necho \"ran with $# arguments\" >> shell-ran\n");
    chmod(script.c_str(), 0755);
    return script.string();
  }
};

TEST_F(ShellToDosTest, DAndF10RunTheInterpreterOnAClearedScreenAndPutTheScreenBack) {
  setenv("COMSPEC", Interpreter().c_str(), 1);
  keys.Type("P").Extended(68).Type("d").Type("D").Type("\x1B");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(ReadWhole("shell-ran"), "ran with 0 arguments\nran with 0 arguments\nran with 0 arguments\n");
  ASSERT_EQ(keys.releases.size(), 3u);
  EXPECT_EQ(keys.reclaims, 3);
  for (const Screen& s : keys.releases) {
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(Cells(s, row, 1, 80), std::string(80, ' ')) << row;
  }
  // waits: 0 start, 1 after P, 2 to 4 after each shell.
  ASSERT_EQ(keys.waits.size(), 5u);
  for (int i = 2; i <= 4; ++i) EXPECT_TRUE(keys.waits[i].SameCells(keys.waits[1])) << i;
  EXPECT_EQ(Cells(keys.waits[4], 3, 5, 12), "1 - Beta");
  EXPECT_EQ(packedit::Editor().Current, 1);
}

// Without COMSPEC (unset or empty) the sysop's SHELL runs in its place.
TEST_F(ShellToDosTest, WithoutCOMSPECTheSysopsShellRuns) {
  for (const std::optional<std::string>& comspec : {std::optional<std::string>(), std::optional<std::string>("")}) {
    SCOPED_TRACE(comspec ? "an empty COMSPEC" : "no COMSPEC");
    StartAfresh();
    std::filesystem::remove("shell-ran");
    Set("COMSPEC", comspec);
    Set("SHELL", Interpreter());
    keys.Type("D").Type("\x1B");
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(ReadWhole("shell-ran"), "ran with 0 arguments\n");
    ASSERT_EQ(keys.waits.size(), 2u);
    EXPECT_TRUE(keys.waits[1].SameCells(keys.waits[0]));
  }
}

// The interpreter's choice; with neither variable it is /bin/sh (the built
// program in tmux runs it: terminal_session_test.cpp).
TEST_F(ShellToDosTest, TheInterpreterIsCOMSPECElseSHELLElseBinSh) {
  const struct {
    std::optional<std::string> comspec, shell;
    const char* runs;
  } cases[] = {
      {"/bin/dos", "/bin/bash", "/bin/dos"},
      {"", "/bin/bash", "/bin/bash"},
      {std::nullopt, "/bin/bash", "/bin/bash"},
      {std::nullopt, "", "/bin/sh"},
      {std::nullopt, std::nullopt, "/bin/sh"},
  };
  for (const auto& c : cases) {
    Set("COMSPEC", c.comspec);
    Set("SHELL", c.shell);
    EXPECT_STREQ(packedit::CommandInterpreter(), c.runs);
  }
}

TEST_F(ShellToDosTest, AnInterpreterThatCannotStartIsNotReported) {
  struct Case {
    const char* name;
    const char* variable;
    std::string program;
  };
  const Case cases[] = {
      {"COMSPEC names a program that is not there", "COMSPEC", (dir.Path() / "command.com").string()},
      {"COMSPEC names a file that cannot run", "COMSPEC", (dir.Path() / "packs.dat").string()},
      {"SHELL names a program that is not there", "SHELL", (dir.Path() / "bash").string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartAfresh();
    unsetenv("COMSPEC");
    setenv(c.variable, c.program.c_str(), 1);
    keys.Type("D").Type("\x1B");
    EXPECT_EQ(Run(), 0);
    ASSERT_EQ(keys.waits.size(), 2u);
    EXPECT_TRUE(keys.waits[1].SameCells(keys.waits[0]));
  }
}

}  // namespace
