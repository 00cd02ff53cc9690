// applyform in a real terminal: a tmux pane of its own runs the built
// program, the test presses keys like an applicant and reads the pane.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "test_files.h"
#include "tmux_pane.h"

namespace {

using terminal_testing::Dump;
using terminal_testing::Shows;
using terminal_testing::TmuxPane;
using test_files::ReadWhole;
using Rows = std::vector<std::string>;

const std::string kBinDir = QBX_BIN_DIR;
// The bar of row 16, columns 8 to 71 (tmux leaves out the blank at the end of a row).
const std::string kMenuBarShown = " Modding Position  Artist  Coder  Distro Site  Information  Exit";

std::size_t Utf8Length(unsigned char lead) { return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1; }

// A captured row, one character per screen column: ASCII as it is, every
// other glyph as '~'.
std::string Row(const Rows& rows, int row) {
  if (row > static_cast<int>(rows.size())) return "";
  const std::string& utf8 = rows[row - 1];
  std::string columns;
  for (std::size_t i = 0; i < utf8.size(); i += Utf8Length(static_cast<unsigned char>(utf8[i])))
    columns.push_back(static_cast<unsigned char>(utf8[i]) < 0x80 ? utf8[i] : '~');
  return columns;
}

// From `column` on (1-based); "" when the row is shorter.
std::string From(const std::string& row, int column) {
  return static_cast<int>(row.size()) >= column ? row.substr(column - 1) : "";
}

// The background of every character of a row captured with its SGR
// sequences: the parameters of the last background set, "" for the default.
std::vector<std::string> BackgroundsOf(const std::string& row) {
  std::vector<std::string> backgrounds;
  std::string current;
  for (std::size_t i = 0; i < row.size();) {
    if (row[i] == '\x1B' && i + 1 < row.size() && row[i + 1] == '[') {
      const std::size_t end = row.find('m', i);
      if (end == std::string::npos) break;
      std::istringstream params(row.substr(i + 2, end - i - 2));
      std::vector<std::string> p;
      for (std::string part; std::getline(params, part, ';');) p.push_back(part);
      if (p.empty()) p.push_back("0");
      for (std::size_t k = 0; k < p.size(); ++k) {
        if (p[k] == "0" || p[k] == "49") {
          current.clear();
        } else if (p[k] == "48" && k + 4 < p.size() && p[k + 1] == "2") {
          current = p[k + 2] + "," + p[k + 3] + "," + p[k + 4];
          k += 4;
        } else if ((p[k] == "38" || p[k] == "48") && k + 2 < p.size() && p[k + 1] == "5") {
          if (p[k] == "48") current = "i" + p[k + 2];
          k += 2;
        } else if (p[k] == "38" && k + 1 < p.size() && p[k + 1] == "2") {
          k += 4;
        } else if (p[k].size() == 2 && p[k][0] == '4') {
          current = "a" + p[k];
        }
      }
      i = end + 1;
      continue;
    }
    backgrounds.push_back(current);
    i += Utf8Length(static_cast<unsigned char>(row[i]));
  }
  return backgrounds;
}

// The label of the cell drawn on brown: the menu's highlight.
std::string HighlightedLabel(const TmuxPane& pane) {
  const Rows rows = pane.Capture(true);
  const std::vector<std::string> backgrounds = BackgroundsOf(Row(rows, 16));
  const Rows plain = pane.Capture();
  const std::string bar = Row(plain, 16);
  std::string label;
  const int known = static_cast<int>(std::min(backgrounds.size(), bar.size()));
  for (int col = 8; col <= 72 && col <= known; ++col) {
    if (backgrounds[col - 1] == "170,85,0") label.push_back(bar[col - 1]);
  }
  const std::size_t first = label.find_first_not_of(' ');
  const std::size_t last = label.find_last_not_of(' ');
  return first == std::string::npos ? label : label.substr(first, last - first + 1);
}

// True when a captured screen uses a 24-bit colour that is none of the
// sixteen text colours at full level: the palette is part way through a fade.
bool ShowsAFadeStep(const Rows& rows_with_escapes) {
  for (const std::string& row : rows_with_escapes) {
    for (std::size_t at = row.find(";2;"); at != std::string::npos; at = row.find(";2;", at + 3)) {
      if (at < 2 || (row.compare(at - 2, 2, "38") != 0 && row.compare(at - 2, 2, "48") != 0)) continue;
      std::istringstream components(row.substr(at + 3, 12));
      for (int i = 0; i < 3; ++i) {
        int value = -1;
        char separator = 0;
        components >> value;
        if (i < 2) components >> separator;
        if (value != 0 && value != 85 && value != 170 && value != 255 && value >= 0) return true;
      }
    }
  }
  return false;
}

// Polls until `ready` holds; false after 15 seconds.
bool WaitUntil(const std::function<bool()>& ready) { return terminal_testing::WaitUntil(ready, std::chrono::seconds(15)); }

bool WaitFor(const TmuxPane& pane, const std::function<bool(const Rows&)>& ready) {
  return WaitUntil([&] { return ready(pane.Capture()); });
}

bool WaitForHighlight(const TmuxPane& pane, const std::string& label) {
  return WaitUntil([&] { return HighlightedLabel(pane) == label; });
}

bool WaitForFile(const std::filesystem::path& file) {
  return WaitUntil([&] { return !ReadWhole(file).empty(); });
}

class ApplyformTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!terminal_testing::TmuxAvailable()) GTEST_SKIP() << "tmux is not installed (scripts/install-deps.sh installs it)";
  }

  // applyform in a pane of its own, in 24-bit colour; the terminal settings
  // before and after it and its exit code land in files.
  std::string Command() const {
    return "cd " + dir_.string() + " && stty -g > stty-before && COLORTERM=truecolor " + kBinDir +
           "/applyform; echo $? > exit-code; stty -g > stty-after; sleep 600";
  }

  void ExpectCreditsAndCleanEnd(const TmuxPane& pane) {
    ASSERT_TRUE(WaitFor(pane, [](const Rows& rows) {
      return Row(rows, 1).starts_with("Coded in full by: Zyphrax .qUORBEX.mAZEFiRE.sKORN.lUMENA") &&
             Row(rows, 3).starts_with("Greets to: Nullpoint,") && Row(rows, 4).starts_with("           Dr. Fuzz,");
    })) << Dump(pane.Capture());
    ASSERT_TRUE(WaitForFile(dir_ / "exit-code")) << Dump(pane.Capture());
    EXPECT_EQ(ReadWhole(dir_ / "exit-code"), "0\n");
    ASSERT_TRUE(WaitForFile(dir_ / "stty-after"));
    EXPECT_EQ(ReadWhole(dir_ / "stty-after"), ReadWhole(dir_ / "stty-before")) << "the terminal as it was found";
    EXPECT_EQ(pane.Display("#{cursor_flag}"), "1") << "the cursor is visible again";
    const Rows after = pane.Capture();
    EXPECT_TRUE(Row(after, 1).starts_with("Coded in full by:")) << "the credits stay\n" << Dump(after);
  }

  const test_files::ScratchDirectory scratch_{"applyform-terminal-"};
  const std::filesystem::path& dir_ = scratch_.Path();
};

// The title line is written where the shell left the cursor, one row below
// it, over nothing cleared; the key after it clears the shell's text away.
TEST_F(ApplyformTerminalTest, TitleLineBelowTheShellsOutputThenTheScreenIsCleared) {
  TmuxPane pane(80, 25, "cd " + dir_.string() + " && printf 'one\\ntwo\\n' && COLORTERM=truecolor " + kBinDir +
                            "/applyform; sleep 600");
  ASSERT_TRUE(WaitFor(pane, [](const Rows& rows) { return Row(rows, 4).starts_with("qUORbEX AppLiCaTioN - Coded By: "); }))
      << Dump(pane.Capture());
  const Rows title = pane.Capture();
  EXPECT_EQ(Row(title, 1), "one") << Dump(title);
  EXPECT_EQ(Row(title, 2), "two") << Dump(title);
  EXPECT_EQ(Row(title, 3), "") << Dump(title);
  pane.SendKeys({"Space"});
  ASSERT_TRUE(WaitFor(pane, [](const Rows& rows) { return From(Row(rows, 16), 8).starts_with(kMenuBarShown); }))
      << Dump(pane.Capture());
  const Rows menu = pane.Capture();
  EXPECT_FALSE(Shows(menu, "one")) << Dump(menu);
  EXPECT_FALSE(Shows(menu, "two")) << Dump(menu);
  EXPECT_FALSE(Shows(menu, "AppLiCaTioN")) << Dump(menu);
}

TEST_F(ApplyformTerminalTest, TitleMenuInformationAndExit) {
  TmuxPane pane(80, 25, Command());
  ASSERT_TRUE(WaitFor(pane, [](const Rows& rows) {
    return Shows(rows, "qUORbEX AppLiCaTioN - Coded By: Zyphrax .qUORBEX.mAZEFiRE.sKORN.lUMENA");
  })) << Dump(pane.Capture());
  pane.SendKeys({"Space"});
  // The title line fades out and the title screen fades in, 64 steps each.
  bool fade_seen = false;
  ASSERT_TRUE(WaitUntil([&] {
    fade_seen = fade_seen || ShowsAFadeStep(pane.Capture(true));
    return From(Row(pane.Capture(), 16), 8).starts_with(kMenuBarShown);
  })) << Dump(pane.Capture());
  EXPECT_TRUE(fade_seen) << "colours between black and the full palette while the screen changes";
  EXPECT_FALSE(Shows(pane.Capture(), "AppLiCaTioN")) << "the title line was cleared away";
  ASSERT_TRUE(WaitForHighlight(pane, "Modding Position")) << pane.Capture(true)[15];
  EXPECT_EQ(pane.Display("#{cursor_flag}"), "0") << "no cursor in the menu";

  pane.SendKeys({"Right"});
  ASSERT_TRUE(WaitForHighlight(pane, "Artist"));
  pane.SendKeys({"Left"});
  ASSERT_TRUE(WaitForHighlight(pane, "Modding Position"));
  pane.SendKeys({"Left"});
  ASSERT_TRUE(WaitForHighlight(pane, "Exit")) << "Left wraps to the last entry";
  pane.SendKeys({"m"}, true);  // lower case does nothing
  pane.SendKeys({"K"}, true);
  ASSERT_TRUE(WaitForHighlight(pane, "Information"));

  pane.SendKeys({"Enter"});
  ASSERT_TRUE(WaitFor(pane, [](const Rows& rows) {
    return From(Row(rows, 10), 22).starts_with("Founders: Zyphrax and Mordant") &&
           From(Row(rows, 22), 47).starts_with("- ZX/MD");
  })) << Dump(pane.Capture());
  EXPECT_TRUE(From(Row(pane.Capture(), 15), 10).starts_with("qUORBEX is a  modding crew"));
  pane.SendKeys({"Space"});
  ASSERT_TRUE(WaitFor(pane, [](const Rows& rows) {
    return From(Row(rows, 16), 8).starts_with(kMenuBarShown) && !Shows(rows, "Founders:");
  })) << Dump(pane.Capture());
  ASSERT_TRUE(WaitForHighlight(pane, "Modding Position")) << "back on the first entry";

  pane.SendKeys({"Left"});
  ASSERT_TRUE(WaitForHighlight(pane, "Exit"));
  pane.SendKeys({"Enter"});
  ExpectCreditsAndCleanEnd(pane);
}

TEST_F(ApplyformTerminalTest, ThroughTheArtistFormToTheCredits) {
  TmuxPane pane(80, 25, Command());
  ASSERT_TRUE(WaitFor(pane, [](const Rows& rows) { return Shows(rows, "AppLiCaTioN"); })) << Dump(pane.Capture());
  pane.SendKeys({"Enter"});
  ASSERT_TRUE(WaitForHighlight(pane, "Modding Position")) << Dump(pane.Capture());
  pane.SendKeys({"Right"});
  ASSERT_TRUE(WaitForHighlight(pane, "Artist"));
  pane.SendKeys({"Enter"});

  const std::vector<std::string> prompts = {
      "What is your handle?", "Do you have any other handles?", "What is your voice phone number?",
      "How old are you?", "Where are you located?", "Will you be able to deliver all your artwork?",
      "What affils do you currently have?", "What past affils have you have?",
      "How many ansi's can you make per month?", "How many years have you been drawing ansi's?",
      "Have you ever been in an art class?", "Are you applying for ansi or bmp or both?"};
  std::vector<std::string> answers = {"Kestrel"};
  for (int i = 2; i <= 12; ++i) answers.push_back("answer " + std::to_string(i));
  for (std::size_t i = 0; i < prompts.size(); ++i) {
    const std::string prompt = prompts[i];
    ASSERT_TRUE(WaitFor(pane, [&](const Rows& rows) { return From(Row(rows, 6), 16).starts_with(prompt); }))
        << Dump(pane.Capture());
    pane.SendKeys({answers[i]}, true);
    pane.SendKeys({"Enter"});
  }
  ASSERT_TRUE(WaitFor(pane, [](const Rows& rows) { return Shows(rows, "Why do you want to join the qUORBEX"); }))
      << Dump(pane.Capture());
  ASSERT_TRUE(WaitUntil([&] { return pane.Display("#{cursor_flag}") == "1"; }))
      << "the cursor is shown for the statement";
  for (int line = 1; line <= 10; ++line) {
    pane.SendKeys({"statement line " + std::to_string(line)}, true);
    pane.SendKeys({"Enter"});
  }
  ASSERT_TRUE(WaitForFile(dir_ / "Ke-art.qbx"));
  // The end screen waits for one key; the file is complete by then.
  ASSERT_TRUE(WaitFor(pane, [](const Rows& rows) { return !Shows(rows, "Why do you want to join"); }));
  const std::string file = ReadWhole(dir_ / "Ke-art.qbx");
  EXPECT_TRUE(file.starts_with("Handle: Kestrel\r\nOthers: answer 2\r\n")) << file;
  EXPECT_NE(file.find("Can Upload art to Korvhaus  ?answer 6\r\n"), std::string::npos) << file;
  EXPECT_TRUE(file.ends_with("Why do ya wanna join quorbex?\?!?!\r\nstatement line 1\r\n"
                             "statement line 2\r\nstatement line 3\r\nstatement line 4\r\nstatement line 5\r\n"
                             "statement line 6\r\nstatement line 7\r\nstatement line 8\r\nstatement line 9\r\n"
                             "statement line 10\r\n"))
      << file;
  pane.SendKeys({"Space"});
  ExpectCreditsAndCleanEnd(pane);
}

// In a directory it may not write (as the superuser: nobody in root's
// directory), applyform stops on the form's screen before the first
// question, with the runtime error the application file would have got at
// the end, and leaves the terminal as it was; unless an application file of
// the form that it may write is there already, which can take the answers.
TEST_F(ApplyformTerminalTest, InADirectoryItMayNotWriteItStopsBeforeTheFirstQuestion) {
  const bool superuser = ::geteuid() == 0;
  const std::string as_applicant = superuser ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  ::chmod(dir_.c_str(), 0755);
  for (const bool file_there : {false, true}) {
    SCOPED_TRACE(file_there ? "a writable Ke-art.qbx there" : "no application file there");
    const std::filesystem::path closed = dir_ / (file_there ? "with-file" : "empty");
    std::filesystem::create_directory(closed);
    if (file_there) {
      test_files::WriteWhole(closed / "Ke-art.qbx", "old");
      if (superuser) {
        ASSERT_EQ(::chown((closed / "Ke-art.qbx").c_str(), 65534, 65534), 0);
      }
    }
    ::chmod(closed.c_str(), superuser ? 0755 : 0555);
    std::filesystem::remove(dir_ / "exit-code");
    std::filesystem::remove(dir_ / "stty-after");
    TmuxPane pane(80, 25,
                  "cd " + closed.string() + " && stty -g > ../stty-before && COLORTERM=truecolor " + as_applicant +
                      kBinDir + "/applyform; echo $? > ../exit-code; stty -g > ../stty-after; sleep 600");
    ASSERT_TRUE(WaitFor(pane, [](const Rows& rows) { return Shows(rows, "AppLiCaTioN"); })) << Dump(pane.Capture());
    pane.SendKeys({"Enter"});
    ASSERT_TRUE(WaitForHighlight(pane, "Modding Position")) << Dump(pane.Capture());
    pane.SendKeys({"Right"});
    ASSERT_TRUE(WaitForHighlight(pane, "Artist"));
    pane.SendKeys({"Enter"});
    if (file_there) {
      EXPECT_TRUE(WaitFor(pane, [](const Rows& rows) {
        return From(Row(rows, 6), 16).starts_with("What is your handle?");
      })) << Dump(pane.Capture());
      ::chmod(closed.c_str(), 0755);
      continue;
    }
    ASSERT_TRUE(WaitForFile(dir_ / "exit-code")) << Dump(pane.Capture());
    EXPECT_EQ(ReadWhole(dir_ / "exit-code"), "5\n");
    const Rows end = pane.Capture();
    EXPECT_TRUE(Shows(end, "Runtime error 5: file access denied")) << Dump(end);
    EXPECT_FALSE(Shows(end, "What is your handle?")) << Dump(end);
    ASSERT_TRUE(WaitForFile(dir_ / "stty-after"));
    EXPECT_EQ(ReadWhole(dir_ / "stty-after"), ReadWhole(dir_ / "stty-before")) << "the terminal as it was found";
    EXPECT_TRUE(std::filesystem::is_empty(closed));
    ::chmod(closed.c_str(), 0755);
  }
}

}  // namespace
