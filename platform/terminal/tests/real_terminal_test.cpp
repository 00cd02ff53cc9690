// The terminal back end in a real terminal: our probe program runs in a tmux
// pane, and what the pane shows, the keys the probe logs and the terminal
// settings before and after are compared.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "color_mapping.h"
#include "spawn_process.h"
#include "tmux_pane.h"

namespace {

using terminal_testing::RunTool;
using terminal_testing::TmuxPane;

const std::string kProbe = QBX_TERMINAL_PROBE;
const std::string kTrueColor = "env COLORTERM=truecolor TERM=tmux-256color";
const std::string k256Colors = "env -u COLORTERM TERM=tmux-256color";
const std::string k16Colors = "env -u COLORTERM TERM=screen";

bool WaitFor(const std::function<bool()>& condition) { return terminal_testing::WaitUntil(condition, std::chrono::seconds(15)); }

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class RealTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!terminal_testing::TmuxAvailable()) GTEST_SKIP() << "tmux is not installed (scripts/install-deps.sh installs it)";
    char name[] = "/tmp/qbx-terminal-test-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override {
    pane_.reset();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // Runs the probe in a pane of its own, with the settings of the terminal
  // saved before and after it, its exit code in "rc".
  void Start(const std::string& mode, const std::string& environment = kTrueColor, const std::string& argument = "",
             int columns = 100, int rows = 30, const std::string& redirect = "") {
    const std::string command = "cd " + dir_.string() + " && ulimit -c 0; stty -g > before; " + environment + " " + kProbe +
                                " " + mode + " " + Path("log") + " " + argument + " " + redirect +
                                "; code=$?; stty -g > after; echo $code > rc.tmp; mv rc.tmp rc; exec sleep 600";
    pane_ = std::make_unique<TmuxPane>(columns, rows, command);
  }

  std::vector<std::string> Log() const {
    std::istringstream in(ReadFile(Path("log")));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  bool LogHas(const std::string& line) const {
    for (const std::string& l : Log())
      if (l == line) return true;
    return false;
  }

  // Waits for the probe to draw its screen; gives its process id.
  pid_t WaitReady() {
    pid_t pid = 0;
    EXPECT_TRUE(WaitFor([&] {
      for (const std::string& line : Log())
        if (line.rfind("ready ", 0) == 0) pid = std::stoi(line.substr(6));
      return pid != 0;
    })) << "the probe never got ready; the pane shows:\n"
        << Screen();
    return pid;
  }

  int WaitExit() {
    EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(Path("rc")); })) << "the probe did not end:\n" << Screen();
    const std::string rc = ReadFile(Path("rc"));
    return rc.empty() ? -1 : std::stoi(rc);
  }

  void ExpectSettingsAsFound() const {
    const std::string before = ReadFile(Path("before"));
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(ReadFile(Path("after")), before);
  }

  std::string Screen(bool escapes = false) const {
    std::string text;
    if (pane_)
      for (const std::string& line : pane_->Capture(escapes)) text += line + "\n";
    return text;
  }
  std::string Row(int index, bool escapes = false) const {
    auto rows = pane_->Capture(escapes);
    return index < static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(index)] : std::string();
  }

  std::filesystem::path dir_;
  std::unique_ptr<TmuxPane> pane_;
};

TEST_F(RealTerminal, ShowsTheCellsWithTheirGlyphsAndColours) {
  Start("keys");
  WaitReady();
  const std::string first = Row(0, true);
  EXPECT_TRUE(Contains(first, "38;2;255;255;85m")) << first;  // yellow on blue, from the DAC
  EXPECT_TRUE(Contains(first, "48;2;0;0;170m")) << first;
  EXPECT_TRUE(Contains(first, "Hello")) << first;
  // The program's ESC is a glyph: its bytes never reach the terminal raw.
  EXPECT_EQ(Row(1).rfind("☺╔═╗░█é←[31m", 0), 0u) << Row(1);
  EXPECT_TRUE(Contains(Row(2, true), "\x1B[5m")) << Row(2, true);
  EXPECT_EQ(Row(2).rfind("Blink", 0), 0u);
  EXPECT_EQ(Row(24).rfind("bottom row", 0), 0u);
  EXPECT_EQ(pane_->Display("#{cursor_flag}"), "0");  // hidden by the BIOS shape

  pane_->SendKeys({"q"});
  EXPECT_EQ(WaitExit(), 0);
  ExpectSettingsAsFound();
  // The screen stays, and the shell goes on below it with a visible cursor.
  EXPECT_EQ(Row(0).rfind("Hello", 0), 0u);
  EXPECT_EQ(Row(24).rfind("bottom row", 0), 0u);
  EXPECT_EQ(pane_->Display("#{cursor_y} #{cursor_x}"), "25 0");
  EXPECT_EQ(pane_->Display("#{cursor_flag}"), "1");
}

// The program starts on the screen as the shell left it. On a terminal
// taller than the screen with the cursor below row 25, the terminal scrolls
// until the cursor is on row 25.
TEST_F(RealTerminal, StartsWhereTheShellLeftTheCursor) {
  struct Case {
    int rows;
    const char* shell_output;
    std::vector<std::string> shown;  // rows 1, 2, ... after the start
    int word_row;                    // where "here" is written
  };
  const Case cases[] = {
      {30, "printf 'one\\ntwo\\n  '", {"one", "two"}, 3},
      {30, "seq 1 28", {"5", "6"}, 25},
      {25, "seq 1 24", {"1", "2"}, 25},
  };
  for (const Case& c : cases) {
    const std::string command = std::string(c.shell_output) + "; " + kTrueColor + " " + kProbe + " here " + Path("log") +
                                "; echo $? > " + Path("rc.tmp") + "; mv " + Path("rc.tmp") + " " + Path("rc") + "; exec sleep 600";
    std::filesystem::remove(Path("log"));
    std::filesystem::remove(Path("rc"));
    pane_ = std::make_unique<TmuxPane>(100, c.rows, command);
    WaitReady();
    for (std::size_t i = 0; i < c.shown.size(); ++i) EXPECT_EQ(Row(static_cast<int>(i)), c.shown[i]) << c.shell_output << "\n" << Screen();
    EXPECT_EQ(Row(c.word_row - 1), c.word_row == 3 ? "  here" : "here") << c.shell_output << "\n" << Screen();
    pane_->SendKeys({"q"});
    EXPECT_EQ(WaitExit(), 0);
    // The shell goes on below the word (tmux counts rows from 0).
    EXPECT_EQ(pane_->Display("#{cursor_y}"), std::to_string(std::min(c.word_row, c.rows - 1))) << c.shell_output;
  }
}

TEST_F(RealTerminal, NearestOf256ColoursWithoutTrueColor) {
  Start("keys", k256Colors);
  WaitReady();
  const std::string first = Row(0, true);
  EXPECT_TRUE(Contains(first, "38;5;" + std::to_string(terminal::Nearest256({63, 63, 21})) + "m")) << first;
  EXPECT_TRUE(Contains(first, "48;5;" + std::to_string(terminal::Nearest256({0, 0, 42})) + "m")) << first;
  pane_->SendKeys({"q"});
  EXPECT_EQ(WaitExit(), 0);
}

TEST_F(RealTerminal, SixteenAnsiColoursOnAPlainTerminal) {
  Start("keys", k16Colors);
  WaitReady();
  const std::string first = Row(0, true);
  EXPECT_TRUE(Contains(first, "\x1B[93m")) << first;  // yellow is bright ANSI yellow
  EXPECT_TRUE(Contains(first, "\x1B[44m")) << first;  // PC blue is ANSI 4
  pane_->SendKeys({"q"});
  EXPECT_EQ(WaitExit(), 0);
}

TEST_F(RealTerminal, AFadeStepShowsInTrueColor) {
  Start("fade");
  WaitReady();
  pane_->SendKeys({"x"});
  ASSERT_TRUE(WaitFor([&] { return LogHas("faded"); }));
  const std::string first = Row(0, true);
  auto rgb = [](int r, int g, int b) {
    return std::to_string(terminal::ScaleComponent(static_cast<std::uint8_t>(r))) + ";" +
           std::to_string(terminal::ScaleComponent(static_cast<std::uint8_t>(g))) + ";" +
           std::to_string(terminal::ScaleComponent(static_cast<std::uint8_t>(b)));
  };
  EXPECT_TRUE(Contains(first, "38;2;" + rgb(32, 32, 10) + "m")) << first;  // yellow at level 32
  EXPECT_TRUE(Contains(first, "48;2;" + rgb(0, 0, 21) + "m")) << first;
  pane_->SendKeys({"q"});
  EXPECT_EQ(WaitExit(), 0);
}

TEST_F(RealTerminal, KeysArriveAsPcCodes) {
  struct Case {
    std::string key;
    bool literal;
    std::string logged;
  };
  const std::vector<Case> cases = {
      {"Up", false, "0 72"},    {"Down", false, "0 80"},  {"Left", false, "0 75"},   {"Right", false, "0 77"},
      {"Home", false, "0 71"},  {"End", false, "0 79"},   {"PPage", false, "0 73"},  {"NPage", false, "0 81"},
      {"IC", false, "0 82"},    {"DC", false, "0 83"},    {"F1", false, "0 59"},     {"F5", false, "0 63"},
      {"F10", false, "0 68"},   {"F11", false, "0 133"},  {"F12", false, "0 134"},   {"Escape", false, "27"},
      {"é", true, "130"},       {"╔", true, "201"},       {"Enter", false, "13"},    {"BSpace", false, "8"},
      {"Tab", false, "9"},      {"a", true, "97"},        {"Escape", false, "27"},   {"Z", true, "90"},
  };
  Start("keys");
  WaitReady();
  std::size_t expected_lines = 1;
  for (const Case& c : cases) {
    pane_->SendKeys({c.key}, c.literal);
    ++expected_lines;
    ASSERT_TRUE(WaitFor([&] { return Log().size() >= expected_lines; })) << c.key;
    EXPECT_EQ(Log().back(), c.logged) << c.key;
  }
  pane_->SendKeys({"C-c"});
  EXPECT_EQ(WaitExit(), 255);  // Ctrl+C is Ctrl+Break
  EXPECT_TRUE(Contains(Screen(), "^C")) << Screen();
  ExpectSettingsAsFound();
}

TEST_F(RealTerminal, KeysTypedDuringADelayAreKept) {
  Start("delay");
  WaitReady();
  pane_->SendKeys({"a", "Up", "b"});
  ASSERT_TRUE(WaitFor([&] { return LogHas("delay over"); }));
  pane_->SendKeys({"q"});
  EXPECT_EQ(WaitExit(), 0);
  const std::vector<std::string> expected = {"delay over", "97", "0 72", "98", "113"};
  const auto log = Log();
  ASSERT_GE(log.size(), expected.size() + 1);
  EXPECT_EQ(std::vector<std::string>(log.end() - static_cast<long>(expected.size()), log.end()), expected);
}

struct WayOut {
  const char* name;
  const char* mode;
  const char* keys;  // sent after the probe is ready, or nullptr
  int signal_number;  // sent after the probe is ready, or 0
  int exit_code;      // as the shell reports it; -1: any but 0
};

void PrintTo(const WayOut& way, std::ostream* os) { *os << way.name; }

class WaysOut : public RealTerminal, public ::testing::WithParamInterface<WayOut> {};

TEST_P(WaysOut, LeaveTheTerminalAsFound) {
  const WayOut& way = GetParam();
  Start(way.mode);
  const pid_t pid = WaitReady();
  ASSERT_GT(pid, 0);
  if (way.keys) pane_->SendKeys({way.keys});
  if (way.signal_number) ::kill(pid, way.signal_number);
  const int code = WaitExit();
  if (way.exit_code >= 0) {
    EXPECT_EQ(code, way.exit_code);
  } else {
    EXPECT_NE(code, 0);
  }
  ExpectSettingsAsFound();
  EXPECT_EQ(pane_->Display("#{cursor_flag}"), "1");
  // The screen stays (a sanitizer's report may have scrolled it away).
  if (way.exit_code >= 0) {
    EXPECT_EQ(Row(0).rfind("Hello", 0), 0u) << Screen();
  }
}

// A sanitizer build reports SIGSEGV and SIGBUS itself and exits with its own code.
INSTANTIATE_TEST_SUITE_P(
    Terminal, WaysOut,
    ::testing::Values(WayOut{"normal", "keys", "q", 0, 0}, WayOut{"ctrl_c", "keys", "C-c", 0, 255},
                      WayOut{"runtime_error", "runerror", "x", 0, 100}, WayOut{"sigterm", "keys", nullptr, SIGTERM, 128 + SIGTERM},
                      WayOut{"sighup", "keys", nullptr, SIGHUP, 128 + SIGHUP}, WayOut{"sigint", "keys", nullptr, SIGINT, 128 + SIGINT},
                      WayOut{"sigquit", "keys", nullptr, SIGQUIT, 128 + SIGQUIT}, WayOut{"sigsegv", "keys", nullptr, SIGSEGV, -1},
                      WayOut{"sigbus", "keys", nullptr, SIGBUS, -1}, WayOut{"abort", "abort", "x", 0, 128 + SIGABRT}),
    [](const ::testing::TestParamInfo<WayOut>& info) { return std::string(info.param.name); });

TEST_F(RealTerminal, SmallTerminalGetsANoticeAndTheProgramWaits) {
  Start("keys", kTrueColor, "", 70, 20);
  ASSERT_TRUE(WaitFor([&] { return Contains(Row(0), "needs a terminal of 80x25"); })) << Screen();
  EXPECT_TRUE(Contains(Row(0), "70x20")) << Row(0);
  EXPECT_TRUE(Log().empty()) << "the program went on";
  pane_->SendKeys({"x"});  // typed while waiting: kept
  pane_->Resize(100, 30);
  WaitReady();
  EXPECT_EQ(Row(0).rfind("Hello", 0), 0u) << Screen();
  // Too small again while it waits for a key, then large: all drawn again.
  pane_->Resize(60, 20);
  ASSERT_TRUE(WaitFor([&] { return Contains(Row(0), "needs a terminal"); })) << Screen();
  pane_->Resize(90, 28);
  ASSERT_TRUE(WaitFor([&] { return Row(0).rfind("Hello", 0) == 0 && Row(24).rfind("bottom row", 0) == 0; })) << Screen();
  EXPECT_FALSE(Contains(Screen(), "needs a terminal")) << Screen();
  pane_->SendKeys({"q"});
  EXPECT_EQ(WaitExit(), 0);
  const auto log = Log();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1], "120");
  EXPECT_EQ(log[2], "113");
  ExpectSettingsAsFound();
}

TEST_F(RealTerminal, ControllingTerminalWhenStandardIoIsTaken) {
  Start("tty", kTrueColor, "", 100, 30, "< /dev/null > " + Path("stdout") + " 2>&1");
  WaitReady();
  EXPECT_EQ(Row(0).rfind("Hello", 0), 0u) << Screen();
  pane_->SendKeys({"a"});
  ASSERT_TRUE(WaitFor([&] { return LogHas("97"); }));
  pane_->SendKeys({"q"});
  EXPECT_EQ(WaitExit(), 0);
  EXPECT_EQ(ReadFile(Path("stdout")), "");
  ExpectSettingsAsFound();
}

TEST_F(RealTerminal, ChildOutputIsShownAsText) {
  const std::string script = Path("child.sh");
  std::ofstream(script) << "#!/bin/sh\necho \"out $1\"\necho \"err $2\" >&2\nprintf 'esc \\033[31mred\\n'\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  Start("child", kTrueColor, script);
  ASSERT_TRUE(WaitFor([&] { return LogHas("child done"); })) << Screen();
  EXPECT_EQ(Row(9).rfind("out one", 0), 0u) << Screen();
  EXPECT_EQ(Row(10).rfind("err two", 0), 0u) << Screen();
  EXPECT_EQ(Row(11).rfind("esc ←[31mred", 0), 0u) << Screen();
  EXPECT_FALSE(Contains(Row(11, true), "\x1B[31m"));
  pane_->SendKeys({"q"});
  EXPECT_EQ(WaitExit(), 0);
}

TEST_F(RealTerminal, ShellChildGetsTheTerminalAsFound) {
  const std::string script = Path("shell.sh");
  std::ofstream(script) << "#!/bin/sh\nstty -g > " << Path("during") << "\necho from-the-shell\nexit 3\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  Start("shell", kTrueColor, script);
  WaitReady();
  pane_->SendKeys({"x"});
  ASSERT_TRUE(WaitFor([&] { return LogHas("redrawn"); })) << Screen();
  EXPECT_TRUE(LogHas("shell 3"));
  EXPECT_EQ(ReadFile(Path("during")), ReadFile(Path("before")));
  ASSERT_TRUE(WaitFor([&] { return !Contains(Screen(), "from-the-shell"); })) << Screen();
  EXPECT_EQ(Row(0).rfind("Hello", 0), 0u) << Screen();
  EXPECT_EQ(Row(11).rfind("back from the shell", 0), 0u) << Screen();
  EXPECT_EQ(pane_->Display("#{cursor_flag}"), "1");
  pane_->SendKeys({"a"});  // raw mode again: no Enter needed
  ASSERT_TRUE(WaitFor([&] { return LogHas("97"); }));
  pane_->SendKeys({"q"});
  EXPECT_EQ(WaitExit(), 0);
  ExpectSettingsAsFound();
}

// A stop signal under a shell with job control: the shell's line comes below
// the screen, "fg" brings the program back in raw mode with its screen redrawn.
TEST_F(RealTerminal, SuspendAndContinue) {
  pane_ = std::make_unique<TmuxPane>(100, 30, "env PS1='$ ' bash --norc --noprofile --noediting -i");
  ASSERT_TRUE(WaitFor([&] { return Contains(Screen(), "$"); })) << Screen();
  const std::string tty = pane_->Display("#{pane_tty}");
  auto settings = [&] { return RunTool({"stty", "-F", tty, "-g"}); };
  const std::string found = settings();
  pane_->SendKeys({kTrueColor + " " + kProbe + " keys " + Path("log")}, true);
  pane_->SendKeys({"Enter"});
  const pid_t pid = WaitReady();
  ASSERT_GT(pid, 0);
  EXPECT_NE(settings(), found);
  ::kill(pid, SIGTSTP);
  ASSERT_TRUE(WaitFor([&] { return Contains(Screen(), "Stopped"); })) << Screen();
  EXPECT_EQ(settings(), found);
  EXPECT_EQ(pane_->Display("#{cursor_flag}"), "1");
  EXPECT_EQ(Row(0).rfind("Hello", 0), 0u) << Screen();
  EXPECT_TRUE(Contains(Row(25) + Row(26), "Stopped")) << Screen();  // below the program's screen

  pane_->SendKeys({"fg"}, true);
  pane_->SendKeys({"Enter"});
  ASSERT_TRUE(WaitFor([&] { return !Contains(Screen(), "Stopped"); })) << Screen();
  EXPECT_EQ(Row(0).rfind("Hello", 0), 0u) << Screen();
  pane_->SendKeys({"a"});  // raw mode again: no Enter needed
  ASSERT_TRUE(WaitFor([&] { return LogHas("97"); })) << Screen();
  pane_->SendKeys({"q"});
  ASSERT_TRUE(WaitFor([&] { return LogHas("113"); }));
  ASSERT_TRUE(WaitFor([&] { return settings() == found; }));
}

// No terminal: the bytes of standard input are the keys; where they run out,
// the wait for a key ends the program as Ctrl+Break does.
TEST(NoTerminal, StandardInputGivesTheKeysThenTheProgramEnds) {
  char name[] = "/tmp/qbx-terminal-test-XXXXXX";
  ASSERT_NE(::mkdtemp(name), nullptr);
  const std::filesystem::path dir = name;
  struct Case {
    std::string input;  // shell redirection
    int exit_code;
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {"printf 'ab\\033[A\\303\\251' |", 255, {"97", "98", "0 72", "130"}},
      {"printf 'xq' |", 0, {"120", "113"}},
      {"true |", 255, {}},
      {"exec < /dev/null;", 255, {}},
      {"exec <&-;", 255, {}},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir / "log");
    int status = 0;
    const std::string out = RunTool({"sh", "-c", c.input + " " + kProbe + " keys " + (dir / "log").string()}, &status);
    EXPECT_EQ(platform::ExitCodeOf(status), c.exit_code) << c.input;
    EXPECT_EQ(out, "") << c.input;
    std::istringstream log(ReadFile(dir / "log"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    ASSERT_FALSE(lines.empty()) << c.input;
    EXPECT_EQ(lines[0].rfind("ready", 0), 0u);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), c.keys) << c.input;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
