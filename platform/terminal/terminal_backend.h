// The console on a real terminal: the 80x25 screen drawn at its top-left in
// UTF-8 with the DAC's colours, keys read from it through the key decoder.
// The event loop presents the screen (about 60 frames a second at most, and
// only when something changed) and reads the keys, whatever the program waits for.
// The screen is written through a non-blocking description of the program's
// own: what the terminal has no room for waits here and goes when the loop
// finds it writable. Meanwhile no frame is drawn; the next one, once the
// terminal took the last, brings it from what it shows to the cells as they
// are then, so a stalled terminal holds at most one frame and stops nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "event_loop.h"
#include "keyboard_source.h"
#include "non_blocking_output.h"
#include "program.h"
#include "real_time_backend.h"
#include "screen_encoder.h"

namespace terminal {

using platform::WhenTooSmall;

class TerminalBackend : public RealTimeBackend, public platform::EventSource {
 public:
  // Takes over the terminal on in_fd (keys, settings) and out_fd (the screen);
  // nullptr when in_fd is no terminal. With close_at_end the descriptor is
  // closed by Restore (a /dev/tty opened for the purpose).
  static std::unique_ptr<TerminalBackend> Open(int in_fd, int out_fd, ColorMode mode, CursorStyles styles,
                                               bool close_at_end,
                                               WhenTooSmall when_too_small = WhenTooSmall::kWaitInNotice);
  ~TerminalBackend() override;

  // console::Backend
  void Present(bool urgent) override;
  bool WaitForInput(int timeout_ms) override;
  void Tone(int hertz) override;
  void Bell() override;
  void ReleaseTerminal() override;
  void ReclaimTerminal() override;
  void Restore() override;

  // platform::EventSource: frames when due, the rest of one the terminal had
  // no room for, and what the signals asked for.
  int Descriptor() const override { return Behind() ? screen_.descriptor() : -1; }
  short Events() const override;
  void OnReady(short revents) override;
  void Settle() override;
  std::optional<std::uint64_t> Deadline() const override { return frame_due_ms_; }
  void OnDeadline(std::uint64_t now_ms) override;
  void OnWake() override;

  // Frames written so far (a test's view of the frame rate).
  std::uint64_t FramesDrawn() const { return frames_; }
  // The terminal the screen is drawn on.
  int descriptor() const { return out_fd_; }

 private:
  TerminalBackend(int in_fd, int out_fd, platform::NonBlockingOutput screen, ColorMode mode, CursorStyles styles,
                  bool close_at_end, WhenTooSmall when_too_small);

  void StartAtTerminalCursor();
  void ClearRightOfTheScreen();
  void HandleSignals();
  bool LargeEnough();
  void ShowSizeNotice();
  bool WaitUntilLargeEnough();
  void PresentWhenDue();
  void Draw();
  void UpdateLeaveBytes();
  // Writes what the terminal has room for now; the rest waits in pending_.
  void WriteNow(std::string_view bytes);
  void SendPending();
  std::size_t WriteWhatFits(std::string_view bytes);
  bool Behind() const { return !pending_.empty(); }
  // Before the terminal is handed on: what waits, for at most `ms`.
  void DrainWithin(std::uint64_t ms);
  bool Live() const { return !released_ && !restored_; }

  int in_fd_;
  int out_fd_;
  bool close_at_end_;
  WhenTooSmall when_too_small_;
  bool restored_ = false;
  bool released_ = false;
  platform::NonBlockingOutput screen_;
  std::string pending_;      // bytes the terminal had no room for yet
  bool frame_held_ = false;  // a frame waits for the terminal to take pending_
  ScreenEncoder encoder_;
  KeyboardSource keyboard_;
  std::string out_;
  std::uint64_t last_draw_ms_ = 0;
  std::optional<std::uint64_t> frame_due_ms_;
  bool drawn_once_ = false;
  bool full_redraw_ = false;  // the first frame draws over what the shell left
  bool size_checked_ = false;
  bool size_ok_ = true;
  bool notice_shown_ = false;
  int columns_ = 0;
  int rows_ = 0;
  bool started_ = false;  // the cursor is placed: frames may be drawn
  bool tone_on_ = false;
  std::uint64_t frames_ = 0;
};

// The size notice shown on a terminal too small for the screen.
std::string SizeNotice(int columns, int rows);

}  // namespace terminal
