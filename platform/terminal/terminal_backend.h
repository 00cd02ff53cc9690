// The console on a real terminal: the 80x25 screen drawn at its top-left in
// UTF-8 with the DAC's colours, keys read from it through the key decoder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "console_backend.h"
#include "key_decoder.h"
#include "screen_encoder.h"

namespace terminal {

class TerminalBackend : public console::Backend {
 public:
  // Takes over the terminal on in_fd (keys, settings) and out_fd (the screen);
  // nullptr when in_fd is no terminal. With close_at_end the descriptor is
  // closed by Restore (a /dev/tty opened for the purpose).
  static std::unique_ptr<TerminalBackend> Open(int in_fd, int out_fd, ColorMode mode, CursorStyles styles,
                                               bool close_at_end);
  ~TerminalBackend() override;

  void Present(bool urgent) override;
  bool WaitForInput(int timeout_ms) override;
  void Sleep(int milliseconds) override;
  std::uint64_t NowMilliseconds() override;
  void Tone(int hertz) override;
  void Bell() override;
  void ReleaseTerminal() override;
  void ReclaimTerminal() override;
  void Restore() override;

  // Frames written so far (a test's view of the frame rate).
  std::uint64_t FramesDrawn() const { return frames_; }

 private:
  TerminalBackend(int in_fd, int out_fd, ColorMode mode, CursorStyles styles, bool close_at_end);

  struct Pumped {
    bool keys = false;  // a key (or Ctrl+C) came in
    bool ended = false; // the terminal is gone: no key can come again
  };
  // Waits up to wait_ms (negative: without limit) for key bytes or a signal's
  // wake-up, reads what is there and pushes the decoded keys.
  Pumped Pump(int wait_ms);
  void PushKeys(const std::vector<KeyEvent>& keys, Pumped& result);
  void StartAtTerminalCursor();
  void ClearRightOfTheScreen();
  void HandleSignals();
  bool LargeEnough();
  bool WaitUntilLargeEnough();
  void Draw();
  void UpdateLeaveBytes();
  void WriteNow(const std::string& bytes);

  int in_fd_;
  int out_fd_;
  bool close_at_end_;
  bool restored_ = false;
  bool released_ = false;
  ScreenEncoder encoder_;
  KeyDecoder decoder_;
  std::vector<KeyEvent> keys_;
  std::string out_;
  std::uint64_t start_ms_ = 0;
  std::uint64_t last_draw_ms_ = 0;
  bool drawn_once_ = false;
  bool full_redraw_ = false;  // the first frame draws over what the shell left
  std::uint64_t late_report_until_ms_ = 0;  // an answer to the cursor query may still come
  bool size_checked_ = false;
  bool size_ok_ = true;
  int columns_ = 0;
  int rows_ = 0;
  bool break_seen_ = false;  // Ctrl+C while the size notice showed: do not wait again
  bool input_ended_ = false;
  bool tone_on_ = false;
  std::uint64_t frames_ = 0;
};

// The size notice shown on a terminal too small for the screen.
std::string SizeNotice(int columns, int rows);

}  // namespace terminal
