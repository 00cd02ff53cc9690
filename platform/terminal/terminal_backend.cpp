#include "terminal_backend.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "console.h"
#include "csi.h"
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

// Before the terminal goes back to the shell or a child, what it has not
// taken yet gets this long; a terminal stalled longer loses it.
constexpr std::uint64_t kHandOverDrainMs = 500;

// Colours reset, then the whole screen cleared from its top-left.
std::string ClearAll() {
  std::string bytes(csi::Sgr({0}));
  bytes += csi::CursorHome();
  bytes += csi::EraseScreen();
  return bytes;
}

}  // namespace

std::string SizeNotice(int columns, int rows) {
  std::string text = "This program needs a terminal of 80x25 or more; this one is " + std::to_string(columns) + "x" +
                     std::to_string(rows) + ". Please enlarge it.";
  if (columns > 0 && text.size() > static_cast<std::size_t>(columns)) text.resize(static_cast<std::size_t>(columns));
  return text;
}

std::unique_ptr<TerminalBackend> TerminalBackend::Open(int in_fd, int out_fd, ColorMode mode, CursorStyles styles,
                                                       bool close_at_end, WhenTooSmall when_too_small) {
  if (!::isatty(in_fd) || !::isatty(out_fd)) return nullptr;
  platform::NonBlockingOutput screen(out_fd);
  if (!BeginRawMode(in_fd, screen.descriptor())) return nullptr;
  return std::unique_ptr<TerminalBackend>(
      new TerminalBackend(in_fd, out_fd, std::move(screen), mode, styles, close_at_end, when_too_small));
}

TerminalBackend::TerminalBackend(int in_fd, int out_fd, platform::NonBlockingOutput screen, ColorMode mode,
                                 CursorStyles styles, bool close_at_end, WhenTooSmall when_too_small)
    : in_fd_(in_fd),
      out_fd_(out_fd),
      close_at_end_(close_at_end),
      when_too_small_(when_too_small),
      screen_(std::move(screen)),
      encoder_(mode, styles),
      keyboard_(in_fd) {
  platform::Loop().Add(&keyboard_);
  platform::Loop().Add(this);
  UpdateLeaveBytes();
  StartAtTerminalCursor();
  started_ = true;
}

// A program starts on the screen as the shell left it, with the cursor where
// it stood. A terminal taller than the screen whose cursor is below row 25
// is scrolled up until the cursor is on row 25, so the screen stays at the
// top-left with the cursor on it. Keys typed meanwhile are kept. No answer:
// the cursor starts at (1,1).
void TerminalBackend::StartAtTerminalCursor() {
  keyboard_.GatherCursorReport();
  WriteNow(std::string(kCursorQuery));
  platform::Loop().WaitUntil([this] { return keyboard_.report().has_value() || keyboard_.ended(); },
                             platform::MonotonicMs() + kCursorReplyWaitMs);
  const std::optional<CursorReport> report = keyboard_.report();
  keyboard_.EndGathering(platform::MonotonicMs() + kLateCursorReplyMs);
  if (!report) return;
  int row = report->row;
  if (row > console::kRows) {
    std::string scroll(csi::Sequence({999}, 'H'));  // the bottom row, where line feeds scroll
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
  std::string clear(csi::Sgr({0}));
  for (int row = 1; row <= std::min<int>(ws.ws_row, console::kRows); ++row) {
    clear += csi::CursorPosition(row, console::kColumns + 1);
    clear += csi::EraseLine();
  }
  WriteNow(clear);
}

TerminalBackend::~TerminalBackend() { Restore(); }

void TerminalBackend::WriteNow(std::string_view bytes) {
  if (!Behind()) bytes.remove_prefix(WriteWhatFits(bytes));
  pending_.append(bytes);
  SetOutputCut(Behind());
}

void TerminalBackend::SendPending() {
  if (!Behind()) return;
  pending_.erase(0, WriteWhatFits(pending_));
  SetOutputCut(Behind());
}

// How much of `bytes` is done with: written, or all of it once the terminal
// is gone (what it would have shown is dropped, as before).
std::size_t TerminalBackend::WriteWhatFits(std::string_view bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t count = screen_.WriteOnce(bytes.data() + sent, bytes.size() - sent);
    if (count > 0) {
      sent += static_cast<std::size_t>(count);
      if (sent < bytes.size() && screen_.ShortWriteMeansFull()) break;  // full for now
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    return bytes.size();
  }
  return sent;
}

short TerminalBackend::Events() const { return POLLOUT; }

void TerminalBackend::OnReady(short /*revents*/) {
  SendPending();
  if (Behind() || !frame_held_) return;
  frame_held_ = false;
  PresentWhenDue();
}

// Outside the loop, as the program is about to leave the terminal: a short
// wait for room, then whatever is left is given up (the leave bytes then
// cancel the sequence the terminal was left in).
void TerminalBackend::DrainWithin(std::uint64_t ms) {
  const std::uint64_t deadline = platform::MonotonicMs() + ms;
  for (SendPending(); Behind(); SendPending()) {
    const std::uint64_t now = platform::MonotonicMs();
    if (now >= deadline) break;
    pollfd room{screen_.descriptor(), POLLOUT, 0};
    ::poll(&room, 1, static_cast<int>(deadline - now));
  }
  pending_.clear();
  frame_held_ = false;
}

// The way out puts the cursor on the row below everything the program drew,
// so the shell's prompt comes after the program's last screen.
void TerminalBackend::UpdateLeaveBytes() {
  std::string bytes(csi::Sgr({0}));
  bytes += encoder_.CursorStyleReset();
  const int bottom = encoder_.BottomRow();
  if (bottom > 0 && size_ok_) {
    bytes += csi::CursorPosition(bottom, 1);
    bytes += "\r\n";
  }
  bytes += csi::ShowCursor();
  SetLeaveBytes(bytes);
}

void TerminalBackend::HandleSignals() {
  if (TakeResize() || TakeRedraw()) {
    size_checked_ = false;
    full_redraw_ = true;
    notice_shown_ = false;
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

// The notice replaces the screen until the window is big enough again; then
// the screen is drawn anew in full.
void TerminalBackend::ShowSizeNotice() {
  if (notice_shown_) return;
  WriteNow(ClearAll() + SizeNotice(columns_, rows_));
  encoder_.Invalidate();
  full_redraw_ = true;
  notice_shown_ = true;
  UpdateLeaveBytes();
}

// Shows the notice and waits for a resize; keys typed meanwhile are kept.
// Ctrl+C ends the wait, so the program can end as on Ctrl+Break.
bool TerminalBackend::WaitUntilLargeEnough() {
  while (!LargeEnough()) {
    if (keyboard_.break_seen() || keyboard_.ended()) return false;
    ShowSizeNotice();
    platform::Loop().WaitUntil([this] {
      HandleSignals();
      return !size_checked_ || keyboard_.break_seen() || keyboard_.ended();
    });
  }
  return true;
}

void TerminalBackend::Draw() {
  out_.clear();
  if (full_redraw_) {
    out_ = ClearAll();
    encoder_.Invalidate();
    full_redraw_ = false;
  }
  encoder_.Encode(CaptureScreen(), out_);
  drawn_once_ = true;
  if (out_.empty()) return;
  WriteNow(out_);
  last_draw_ms_ = platform::MonotonicMs();
  ++frames_;
  UpdateLeaveBytes();
}

// A frame at most every kFrameIntervalMs; a frame held back is drawn when
// its time comes, whether the program waits or is busy sending.
void TerminalBackend::PresentWhenDue() {
  if (!Live() || !started_) return;
  HandleSignals();
  if (Behind()) {  // drawn once the terminal took the last frame
    frame_held_ = true;
    frame_due_ms_.reset();
    return;
  }
  if (!LargeEnough()) {
    frame_due_ms_.reset();
    ShowSizeNotice();
    return;
  }
  const std::uint64_t now = platform::MonotonicMs();
  if (drawn_once_ && !full_redraw_ && now - last_draw_ms_ < kFrameIntervalMs) {
    if (!frame_due_ms_) frame_due_ms_ = last_draw_ms_ + kFrameIntervalMs;
    return;
  }
  frame_due_ms_.reset();
  Draw();
}

void TerminalBackend::Present(bool urgent) {
  if (!Live() || !urgent) return;  // the loop presents output as it goes
  HandleSignals();
  if (!LargeEnough()) {
    if (when_too_small_ == WhenTooSmall::kGoOn || !WaitUntilLargeEnough()) {
      ShowSizeNotice();
      return;
    }
  }
  frame_due_ms_.reset();
  if (Behind()) {
    frame_held_ = true;
    return;
  }
  Draw();
}

void TerminalBackend::Settle() { PresentWhenDue(); }

void TerminalBackend::OnDeadline(std::uint64_t now_ms) {
  if (frame_due_ms_ && now_ms >= *frame_due_ms_) {
    frame_due_ms_.reset();
    PresentWhenDue();
  }
}

void TerminalBackend::OnWake() { HandleSignals(); }

bool TerminalBackend::WaitForInput(int timeout_ms) {
  if (keyboard_.ended()) return false;
  if (timeout_ms == 0) {
    platform::Loop().Look();
    return true;
  }
  return keyboard_.WaitForKey(timeout_ms);
}

// A terminal has no speaker to tune: the start of a tone rings its bell.
void TerminalBackend::Tone(int hertz) {
  if (hertz > 0 && !tone_on_) Bell();
  tone_on_ = hertz > 0;
}

// A terminal that is behind misses the bell rather than queueing bells.
void TerminalBackend::Bell() {
  if (Live() && !Behind()) WriteNow("\a");
}

// Colours reset, cursor shown where the console's cursor is, settings as found:
// the child (a command shell) writes on from there, and reads its own keys.
void TerminalBackend::ReleaseTerminal() {
  if (!Live()) return;
  DrainWithin(kHandOverDrainMs);
  Present(true);
  DrainWithin(kHandOverDrainMs);
  const console::CursorState cursor = console::Cursor();
  std::string bytes(csi::Sgr({0}));
  bytes += encoder_.CursorStyleReset();
  bytes += csi::CursorPosition(cursor.row, cursor.column);
  bytes += csi::ShowCursor();
  LeaveRawMode(bytes);
  released_ = true;
  keyboard_.SetActive(false);
  frame_due_ms_.reset();
}

void TerminalBackend::ReclaimTerminal() {
  if (!released_ || restored_) return;
  ReenterRawMode();
  released_ = false;
  keyboard_.SetActive(true);
  size_checked_ = false;
  full_redraw_ = true;
  notice_shown_ = false;
}

void TerminalBackend::Restore() {
  if (restored_) return;
  DrainWithin(kHandOverDrainMs);
  restored_ = true;
  frame_due_ms_.reset();
  platform::Loop().Remove(&keyboard_);
  platform::Loop().Remove(this);
  UpdateLeaveBytes();
  EndRawMode();
  if (close_at_end_) ::close(in_fd_);
}

}  // namespace terminal
