#include "terminal_backend.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "console.h"
#include "cursor_report.h"
#include "terminal_state.h"

namespace terminal {
namespace {

// Fast output (a file scrolling past) is shown about 60 times a second, not
// on every character.
constexpr std::uint64_t kFrameIntervalMs = 16;

// A terminal answers where its cursor is within a few milliseconds, over a
// slow link within a few hundred; what does not answer is no terminal.
constexpr std::uint64_t kCursorReplyWaitMs = 200;
constexpr std::uint64_t kLateCursorReplyMs = 3000;

std::uint64_t MonotonicMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

void AppendPosition(int row, std::string& out) {
  out += "\x1B[";
  out += std::to_string(row);
  out += ";1H";
}

}  // namespace

std::string SizeNotice(int columns, int rows) {
  std::string text = "This program needs a terminal of 80x25 or more; this one is " + std::to_string(columns) + "x" +
                     std::to_string(rows) + ". Please enlarge it.";
  if (columns > 0 && text.size() > static_cast<std::size_t>(columns)) text.resize(static_cast<std::size_t>(columns));
  return text;
}

std::unique_ptr<TerminalBackend> TerminalBackend::Open(int in_fd, int out_fd, ColorMode mode, CursorStyles styles,
                                                       bool close_at_end) {
  if (!::isatty(in_fd) || !::isatty(out_fd)) return nullptr;
  if (!BeginRawMode(in_fd, out_fd)) return nullptr;
  return std::unique_ptr<TerminalBackend>(new TerminalBackend(in_fd, out_fd, mode, styles, close_at_end));
}

TerminalBackend::TerminalBackend(int in_fd, int out_fd, ColorMode mode, CursorStyles styles, bool close_at_end)
    : in_fd_(in_fd),
      out_fd_(out_fd),
      close_at_end_(close_at_end),
      encoder_(mode, styles),
      start_ms_(MonotonicMs()) {
  UpdateLeaveBytes();
  StartAtTerminalCursor();
}

// A program starts on the screen as the shell left it, with the cursor where
// it stood. A terminal taller than the screen whose cursor is below row 25
// is scrolled up until the cursor is on row 25, so the screen stays at the
// top-left with the cursor on it. Keys typed meanwhile are kept. No answer:
// the cursor starts at (1,1).
void TerminalBackend::StartAtTerminalCursor() {
  WriteNow(std::string(kCursorQuery));
  std::string bytes;
  std::optional<CursorReport> report;
  const std::uint64_t deadline = NowMilliseconds() + kCursorReplyWaitMs;
  for (std::uint64_t now = NowMilliseconds(); !report && now < deadline; now = NowMilliseconds()) {
    pollfd fd{in_fd_, POLLIN, 0};
    const int ready = ::poll(&fd, 1, static_cast<int>(deadline - now));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[256];
    const ssize_t n = ::read(in_fd_, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;  // the input's end is Pump's to find
    bytes.append(buffer, static_cast<std::size_t>(n));
    report = TakeCursorReport(bytes);
  }
  if (!bytes.empty()) {
    keys_.clear();
    decoder_.Feed(bytes, NowMilliseconds(), keys_);
    Pumped ignored;
    PushKeys(keys_, ignored);
  }
  if (!report) {
    late_report_until_ms_ = NowMilliseconds() + kLateCursorReplyMs;
    return;
  }
  int row = report->row;
  if (row > console::kRows) {
    std::string scroll = "\x1B[999H";  // the bottom row, where line feeds scroll
    scroll.append(static_cast<std::size_t>(row - console::kRows), '\n');
    WriteNow(scroll);
    row = console::kRows;
  }
  ClearRightOfTheScreen();
  console::GotoXY(std::min(report->column, console::kColumns), row);
}

// What the shell left to the right of column 80 is not on the program's
// screen and would only stand beside it, stale; the screen's own cells keep
// what the shell left there until the program writes them.
void TerminalBackend::ClearRightOfTheScreen() {
  winsize ws{};
  if (::ioctl(out_fd_, TIOCGWINSZ, &ws) != 0 || ws.ws_col <= console::kColumns) return;
  std::string clear = "\x1B[0m";
  for (int row = 1; row <= std::min<int>(ws.ws_row, console::kRows); ++row)
    clear += "\x1B[" + std::to_string(row) + ";81H\x1B[K";
  WriteNow(clear);
}

TerminalBackend::~TerminalBackend() { Restore(); }

std::uint64_t TerminalBackend::NowMilliseconds() { return MonotonicMs() - start_ms_; }

void TerminalBackend::WriteNow(const std::string& bytes) {
  if (!bytes.empty()) WriteAll(out_fd_, bytes);
}

// The way out puts the cursor on the row below everything the program drew,
// so the shell's prompt comes after the program's last screen.
void TerminalBackend::UpdateLeaveBytes() {
  std::string bytes = "\x1B[0m";
  bytes += encoder_.CursorStyleReset();
  const int bottom = encoder_.BottomRow();
  if (bottom > 0 && size_ok_) {
    AppendPosition(bottom, bytes);
    bytes += "\r\n";
  }
  bytes += "\x1B[?25h";
  SetLeaveBytes(bytes);
}

void TerminalBackend::HandleSignals() {
  DrainWake();
  if (TakeResize()) {
    size_checked_ = false;
    full_redraw_ = true;
  }
  if (TakeRedraw()) {
    size_checked_ = false;
    full_redraw_ = true;
  }
}

bool TerminalBackend::LargeEnough() {
  if (!size_checked_) {
    winsize ws{};
    if (::ioctl(out_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
      columns_ = ws.ws_col;
      rows_ = ws.ws_row;
      size_ok_ = columns_ >= console::kColumns && rows_ >= console::kRows;
    } else {
      size_ok_ = true;  // a terminal that does not tell its size is taken as large enough
    }
    size_checked_ = true;
  }
  return size_ok_;
}

// Shows the notice and waits for a resize; keys typed meanwhile are kept.
// Ctrl+C ends the wait, so the program can end as on Ctrl+Break.
bool TerminalBackend::WaitUntilLargeEnough() {
  while (!LargeEnough()) {
    if (break_seen_ || input_ended_) return false;
    std::string notice = "\x1B[0m\x1B[H\x1B[2J" + SizeNotice(columns_, rows_);
    WriteNow(notice);
    encoder_.Invalidate();
    full_redraw_ = true;
    UpdateLeaveBytes();
    while (size_checked_) {
      const Pumped pumped = Pump(-1);
      if (break_seen_ || pumped.ended) return false;
      HandleSignals();
    }
  }
  return true;
}

void TerminalBackend::Draw() {
  if (!WaitUntilLargeEnough()) return;
  out_.clear();
  if (full_redraw_) {
    out_ = "\x1B[0m\x1B[H\x1B[2J";
    encoder_.Invalidate();
    full_redraw_ = false;
  }
  encoder_.Encode(CaptureScreen(), out_);
  WriteNow(out_);
  last_draw_ms_ = MonotonicMs();
  drawn_once_ = true;
  ++frames_;
  UpdateLeaveBytes();
}

void TerminalBackend::Present(bool urgent) {
  if (released_ || restored_) return;
  HandleSignals();
  if (!urgent && drawn_once_ && !full_redraw_ && MonotonicMs() - last_draw_ms_ < kFrameIntervalMs) return;
  Draw();
}

void TerminalBackend::PushKeys(const std::vector<KeyEvent>& keys, Pumped& result) {
  for (const KeyEvent& key : keys) {
    switch (key.kind) {
      case KeyEvent::Kind::kKey: console::PushKey(key.code); break;
      case KeyEvent::Kind::kExtended: console::PushExtendedKey(key.code); break;
      case KeyEvent::Kind::kBreak:
        console::SignalBreak();
        break_seen_ = true;
        break;
    }
    result.keys = true;
  }
}

TerminalBackend::Pumped TerminalBackend::Pump(int wait_ms) {
  Pumped result;
  if (input_ended_) {
    result.ended = true;
    return result;
  }
  // A pending Esc must be decided within its time even when the caller would wait longer.
  if (auto deadline = decoder_.Deadline()) {
    const std::uint64_t now = NowMilliseconds();
    const int until = *deadline > now ? static_cast<int>(*deadline - now) : 0;
    if (wait_ms < 0 || until < wait_ms) wait_ms = until;
  }
  pollfd fds[2] = {{in_fd_, POLLIN, 0}, {WakeDescriptor(), POLLIN, 0}};
  const int ready = ::poll(fds, 2, wait_ms);
  keys_.clear();
  if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
    char buffer[256];
    const ssize_t n = ::read(in_fd_, buffer, sizeof buffer);
    if (n > 0) {
      std::string_view bytes(buffer, static_cast<std::size_t>(n));
      // An answer to the cursor query that came too late is no key.
      std::string without_report;
      if (late_report_until_ms_ != 0 && NowMilliseconds() < late_report_until_ms_) {
        without_report.assign(bytes);
        if (TakeCursorReport(without_report)) {
          bytes = without_report;
          late_report_until_ms_ = 0;
        }
      }
      decoder_.Feed(bytes, NowMilliseconds(), keys_);
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      decoder_.Finish(keys_);
      input_ended_ = true;
      result.ended = true;
    }
  } else if (ready == 0) {
    // Only a quiet terminal decides that an Esc stood alone.
    decoder_.Tick(NowMilliseconds(), keys_);
  }
  PushKeys(keys_, result);
  return result;
}

bool TerminalBackend::WaitForInput(int timeout_ms) {
  const std::uint64_t deadline = NowMilliseconds() + static_cast<std::uint64_t>(std::max(timeout_ms, 0));
  for (;;) {
    int wait = -1;
    if (timeout_ms >= 0) {
      const std::uint64_t now = NowMilliseconds();
      wait = deadline > now ? static_cast<int>(deadline - now) : 0;
      // Time is up, but an Esc waits to be told from a cursor key: give it its
      // few milliseconds (Pump waits no longer than that).
      if (wait == 0 && decoder_.Deadline()) wait = -1;
    }
    const Pumped pumped = Pump(wait);
    if (pumped.keys) return true;
    if (pumped.ended) return false;
    if (!released_) {
      HandleSignals();
      if (full_redraw_ || !size_checked_) Draw();
    }
    if (timeout_ms >= 0 && NowMilliseconds() >= deadline && !decoder_.Deadline()) return true;
  }
}

// Keys typed during a delay or a fade step are decoded and queued for later.
void TerminalBackend::Sleep(int milliseconds) {
  const std::uint64_t deadline = NowMilliseconds() + static_cast<std::uint64_t>(std::max(milliseconds, 0));
  for (;;) {
    const std::uint64_t now = NowMilliseconds();
    if (now >= deadline) break;
    Pump(static_cast<int>(deadline - now));
    if (!released_) {
      HandleSignals();
      if (full_redraw_ || !size_checked_) Draw();
    }
  }
}

// A terminal has no speaker to tune: the start of a tone rings its bell.
void TerminalBackend::Tone(int hertz) {
  if (hertz > 0 && !tone_on_) Bell();
  tone_on_ = hertz > 0;
}

void TerminalBackend::Bell() {
  if (!released_ && !restored_) WriteNow("\a");
}

// Colours reset, cursor shown where the console's cursor is, settings as found:
// the child (a command shell) writes on from there.
void TerminalBackend::ReleaseTerminal() {
  if (released_ || restored_) return;
  Present(true);
  const console::CursorState cursor = console::Cursor();
  std::string bytes = "\x1B[0m";
  bytes += encoder_.CursorStyleReset();
  bytes += "\x1B[" + std::to_string(cursor.row) + ";" + std::to_string(cursor.column) + "H\x1B[?25h";
  LeaveRawMode(bytes);
  released_ = true;
}

void TerminalBackend::ReclaimTerminal() {
  if (!released_ || restored_) return;
  ReenterRawMode();
  released_ = false;
  decoder_.Reset();
  size_checked_ = false;
  full_redraw_ = true;
}

void TerminalBackend::Restore() {
  if (restored_) return;
  restored_ = true;
  UpdateLeaveBytes();
  EndRawMode();
  if (close_at_end_) ::close(in_fd_);
}

}  // namespace terminal
