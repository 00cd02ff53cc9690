// The terminal back end on a pseudo-terminal of the test's own: the test
// holds the other side, reads what the back end writes and types keys.
#include "terminal_backend.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "bios_video.h"
#include "console.h"
#include "console_testing.h"
#include "terminal_model.h"

namespace {

using terminal::TerminalBackend;
using namespace std::chrono_literals;

class TerminalBackendOnPty : public testing_support::HeadlessConsoleTest {
 protected:
  void SetUp() override {
    HeadlessConsoleTest::SetUp();
    winsize size{};
    size.ws_col = 100;
    size.ws_row = 30;
    ASSERT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
    ASSERT_EQ(::tcgetattr(slave_, &found_), 0);
    if (open_at_set_up_) OpenBackend("\x1B[1;1R");
  }

  // Opens the back end while the test's side of the terminal waits for the
  // question where the cursor is and sends `reply` (nothing: no reply).
  void OpenBackend(const std::optional<std::string>& reply) {
    std::thread terminal;
    if (reply) {
      terminal = std::thread([this, reply] {
        char buffer[256];
        pollfd pfd{master_, POLLIN, 0};
        while (early_.find("\x1B[6n") == std::string::npos && ::poll(&pfd, 1, 2000) > 0) {
          const ssize_t n = ::read(master_, buffer, sizeof buffer);
          if (n <= 0) break;
          early_.append(buffer, static_cast<std::size_t>(n));
        }
        [[maybe_unused]] ssize_t written = ::write(master_, reply->data(), reply->size());
      });
    }
    backend_ = TerminalBackend::Open(slave_, slave_, terminal::ColorMode::kTrueColor, terminal::CursorStyles::kDecscusr, false);
    if (terminal.joinable()) terminal.join();
    ASSERT_NE(backend_, nullptr);
    console::InstallBackend(backend_.get());
  }
  void TearDown() override {
    if (backend_) backend_->Restore();
    console::InstallBackend(nullptr);
    backend_.reset();
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
    HeadlessConsoleTest::TearDown();
  }

  // Everything the back end wrote that is there to read now.
  std::string Written() {
    std::string bytes;
    bytes.swap(early_);
    char buffer[65536];
    pollfd pfd{master_, POLLIN, 0};
    while (::poll(&pfd, 1, 20) > 0) {
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
  }
  void Type(const std::string& bytes) { ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }

  bool open_at_set_up_ = true;
  std::string early_;  // read while the back end opened
  int master_ = -1;
  int slave_ = -1;
  termios found_{};
  std::unique_ptr<TerminalBackend> backend_;
};

TEST_F(TerminalBackendOnPty, RawModeWithoutSignalKeysAndBackExactly) {
  termios raw{};
  ASSERT_EQ(::tcgetattr(slave_, &raw), 0);
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(raw.c_iflag & (ICRNL | IXON), 0u);
  console::Write("x");
  console::Flush();
  backend_->Restore();
  termios after{};
  ASSERT_EQ(::tcgetattr(slave_, &after), 0);
  EXPECT_EQ(std::memcmp(&after, &found_, sizeof after), 0);
  const std::string bytes = Written();
  EXPECT_NE(bytes.find("\x1B[0m"), std::string::npos);
  EXPECT_NE(bytes.find("\x1B[?25h"), std::string::npos);
  // The prompt goes below the row with the cursor.
  EXPECT_NE(bytes.rfind("\x1B[1;1H\r\n"), std::string::npos) << bytes;
}

TEST_F(TerminalBackendOnPty, AnUnchangedScreenWritesNothing) {
  console::Write("menu");
  console::Flush();
  EXPECT_NE(Written().find("menu"), std::string::npos);
  console::GotoXY(1, 1);
  console::Write("menu");  // drawn again, the same
  console::Flush();
  EXPECT_EQ(Written(), "");
}

TEST_F(TerminalBackendOnPty, FastOutputIsShownAtAFrameRate) {
  console::Flush();
  const std::uint64_t frames_before = backend_->FramesDrawn();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 20000; ++i) console::Write(static_cast<std::uint8_t>('a' + i % 26));
  const auto elapsed_ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  const std::uint64_t frames = backend_->FramesDrawn() - frames_before;
  EXPECT_LE(frames, static_cast<std::uint64_t>(elapsed_ms / 16 + 2)) << "in " << elapsed_ms << " ms";
  console::Flush();  // the last of it is shown once the program waits
  EXPECT_EQ(backend_->FramesDrawn(), frames_before + frames + 1);
}

// A terminal that takes nothing for a while: the program goes on drawing
// without waiting for it, at most one frame waits, and once the terminal
// reads again it shows the screen as it is then. (A watchdog reads the
// terminal should a write wait for it.)
TEST_F(TerminalBackendOnPty, AStalledTerminalHoldsUpNothingAndCatchesUpWithTheCells) {
  terminal_testing::TerminalModel model(100, 30);
  console::Flush();
  model.Feed(Written());
  std::atomic<bool> done{false};
  std::atomic<bool> rescued{false};
  std::string rescued_bytes;
  std::thread watchdog([&] {
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!done && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
    if (!done) {
      rescued = true;
      rescued_bytes = Written();
    }
  });
  auto screen_text = [](int screen, int row) {
    std::string text(1, static_cast<char>('A' + screen % 26));
    return text.append(std::to_string(screen))
        .append(" row ")
        .append(std::to_string(row))
        .append(60, static_cast<char>('a' + (screen + row) % 26));
  };
  constexpr int kScreens = 300;  // far more than the terminal holds
  for (int screen = 0; screen < kScreens; ++screen) {
    for (int row = 1; row <= console::kRows; ++row) {
      console::GotoXY(1, row);
      console::Write(screen_text(screen, row));
    }
    console::Flush();
  }
  done = true;
  watchdog.join();
  ASSERT_FALSE(rescued) << "a frame waited for the terminal";
  std::string caught_up;
  for (int quiet = 0; quiet < 3;) {
    const std::string bytes = Written();
    quiet = bytes.empty() ? quiet + 1 : 0;
    caught_up += bytes;
    platform::Loop().Poll();
    console::Flush();
  }
  model.Feed(caught_up);
  for (int row = 1; row <= console::kRows; ++row) {
    const std::string text = screen_text(kScreens - 1, row);
    std::string shown;
    for (int column = 1; column <= static_cast<int>(text.size()); ++column)
      shown += static_cast<char>(model.At(column, row).glyph);
    EXPECT_EQ(shown, text) << "row " << row;
  }
}

TEST_F(TerminalBackendOnPty, KeysAreDecodedAndKeptThroughADelay) {
  Type("a\x1B[Bé");
  console::Delay(30);
  Type("\x03");
  ASSERT_TRUE(console::KeyPressed());
  EXPECT_EQ(console::ReadKey(), 'a');
  EXPECT_EQ(console::ReadKey(), 0);
  EXPECT_EQ(console::ReadKey(), 80);
  EXPECT_EQ(console::ReadKey(), 0x82);
  EXPECT_EQ(testing_support::ExitCodeOf([] { console::ReadKey(); }), 255);  // Ctrl+C
}

TEST_F(TerminalBackendOnPty, EscAloneComesAfterItsWait) {
  Type("\x1B");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(console::ReadKey(), 27);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(terminal::KeyDecoder::kEscapeWaitMs));
}

TEST_F(TerminalBackendOnPty, CursorFollowsTheBiosShape) {
  bios::SetCursorShape(0x2607);
  console::Flush();
  EXPECT_NE(Written().find("\x1B[?25l"), std::string::npos);
  bios::SetCursorShape(0x0506);
  console::GotoXY(7, 3);
  console::Flush();
  EXPECT_EQ(Written(), "\x1B[3;7H\x1B[3 q\x1B[?25h");
}

TEST_F(TerminalBackendOnPty, ReleaseGivesTheTerminalBackAndReclaimRedrawsAll) {
  console::Write("before");
  console::Flush();
  Written();
  backend_->ReleaseTerminal();
  termios released{};
  ASSERT_EQ(::tcgetattr(slave_, &released), 0);
  EXPECT_EQ(std::memcmp(&released, &found_, sizeof released), 0);
  EXPECT_NE(Written().find("\x1B[?25h"), std::string::npos);
  console::Write("!");  // nothing reaches the terminal while a child has it
  console::Flush();
  EXPECT_EQ(Written(), "");
  backend_->ReclaimTerminal();
  termios raw{};
  ASSERT_EQ(::tcgetattr(slave_, &raw), 0);
  EXPECT_EQ(raw.c_lflag & ICANON, 0u);
  console::Flush();
  const std::string redraw = Written();
  EXPECT_NE(redraw.find("\x1B[2J"), std::string::npos);
  EXPECT_NE(redraw.find("before!"), std::string::npos);
}

TEST_F(TerminalBackendOnPty, ATerminalThatGoesAwayEndsTheWaitForAKey) {
  ::close(master_);
  master_ = -1;
  EXPECT_EQ(testing_support::ExitCodeOf([] { console::ReadKey(); }), 255);
}

// The back end opened by each test, with the reply it asks for.
class TerminalStartOnPty : public TerminalBackendOnPty {
 protected:
  TerminalStartOnPty() { open_at_set_up_ = false; }
};

TEST_F(TerminalStartOnPty, TheCursorStartsWhereTheTerminalsStoodAndNothingIsCleared) {
  OpenBackend("\x1B[7;12R");
  EXPECT_EQ(console::WhereX(), 12);
  EXPECT_EQ(console::WhereY(), 7);
  console::Write("hi");
  console::Flush();
  const std::string bytes = Written();
  ASSERT_EQ(bytes.rfind("\x1B[6n", 0), 0u) << bytes;
  EXPECT_EQ(bytes.find("\x1B[2J"), std::string::npos) << bytes;
  terminal_testing::TerminalModel model(100, 30);
  for (int row = 1; row <= 30; ++row) {
    model.Feed("\x1B[" + std::to_string(row) + "Hshell");
    model.Feed("\x1B[" + std::to_string(row) + ";81Hshell");
  }
  model.Feed(bytes.substr(4));
  EXPECT_TRUE(model.Unknown().empty()) << model.Unknown().front();
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(model.At(1, row).glyph, U's') << "the shell's text stays on row " << row;
    EXPECT_EQ(model.At(81, row).glyph, U' ') << "right of the screen the shell's text is cleared on row " << row;
  }
  EXPECT_EQ(model.At(81, 26).glyph, U's') << "below the screen the terminal is left alone";
  EXPECT_EQ(model.At(12, 7).glyph, U'h');
  EXPECT_EQ(model.At(13, 7).glyph, U'i');
  EXPECT_EQ(model.At(14, 7).glyph, U' ');
}

TEST_F(TerminalStartOnPty, WhereTheCursorStartsOnTerminalsOfEverySize) {
  struct Case {
    std::string reply;
    int column, row;
    std::string scroll;  // written to bring the cursor onto the screen
  };
  const Case cases[] = {
      {"\x1B[25;80R", 80, 25, ""},
      {"\x1B[3;120R", 80, 3, ""},  // right of the screen: its last column
      {"\x1B[26;1R", 1, 25, "\x1B[999H\n"},
      {"\x1B[40;5R", 5, 25, "\x1B[999H" + std::string(15, '\n')},
  };
  for (const Case& c : cases) {
    console::Reset();
    OpenBackend(c.reply);
    EXPECT_EQ(console::WhereX(), c.column) << c.reply.substr(1);
    EXPECT_EQ(console::WhereY(), c.row) << c.reply.substr(1);
    std::string clear_right = "\x1B[0m";  // the pty is 100 columns wide
    for (int row = 1; row <= 25; ++row) clear_right += "\x1B[" + std::to_string(row) + ";81H\x1B[K";
    EXPECT_EQ(Written(), "\x1B[6n" + c.scroll + clear_right) << c.reply.substr(1);
    backend_->Restore();
    console::InstallBackend(nullptr);
    backend_.reset();
    Written();
  }
}

TEST_F(TerminalStartOnPty, KeysTypedAroundTheReplyAreKept) {
  OpenBackend("a\x1B[A\x1B[2;3Rb");
  EXPECT_EQ(console::WhereX(), 3);
  EXPECT_EQ(console::WhereY(), 2);
  EXPECT_EQ(console::ReadKey(), 'a');
  EXPECT_EQ(console::ReadKey(), 0);
  EXPECT_EQ(console::ReadKey(), 72);
  EXPECT_EQ(console::ReadKey(), 'b');
}

TEST_F(TerminalStartOnPty, WithoutAReplyTheCursorStartsTopLeftAndALateReplyIsNoKey) {
  const auto start = std::chrono::steady_clock::now();
  OpenBackend("x");  // a key, but no reply: the wait goes on to its end (200 ms, counted in whole ms)
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(190));
  EXPECT_EQ(console::WhereX(), 1);
  EXPECT_EQ(console::WhereY(), 1);
  Type("\x1B[9;9Rq");
  EXPECT_EQ(console::ReadKey(), 'x');
  EXPECT_EQ(console::ReadKey(), 'q');
  EXPECT_EQ(console::WhereY(), 1);
}

}  // namespace
