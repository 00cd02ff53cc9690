// The terminal's settings as the program found them and the one routine that
// gives them back, on every way out: normal end, runtime error, Ctrl+Break,
// a child program taking the terminal, a stop signal and the fatal signals.
// It is async-signal-safe: the signal dispatcher runs it as a restore step.
#pragma once

#include <string_view>

namespace terminal {

// Saves the settings of `fd` (a terminal), switches it to raw mode without
// signal keys, and registers the restore step with the signal dispatcher.
// `out_fd` is where the screen goes. False (nothing changed) when fd is no terminal.
bool BeginRawMode(int fd, int out_fd);

// What to write before the saved settings come back on a way out: colours
// reset, cursor shown and below the program's screen. Kept up to date after
// every frame, since a signal may end the program at any moment.
void SetLeaveBytes(std::string_view bytes);

// The terminal holds part of a sequence: the bytes after it did not go out
// (it took nothing for a while). The leave bytes then begin with CAN, which
// ends that sequence, so the terminal reads them as meant.
void SetOutputCut(bool cut);

// The one restore routine: writes `bytes` (default: the leave bytes) and puts
// the saved settings back. Does nothing when the terminal is not in raw mode.
void LeaveRawMode();
void LeaveRawMode(std::string_view bytes);

// Raw mode again after LeaveRawMode (a child program ended); asks for a full redraw.
void ReenterRawMode();

// LeaveRawMode for good: the restore step is taken off again.
void EndRawMode();

// Each true once after the event (a window change, a resume after a stop).
bool TakeResize();
bool TakeRedraw();

}  // namespace terminal
