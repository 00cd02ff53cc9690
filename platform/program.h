// How a program ends on the platform, and what it asks of its screen at the
// start (terminal/run_program.h starts it): every way out (normal end,
// runtime error, Ctrl+Break, carrier loss, an ending signal) unwinds, so the
// terminal is left as it was found.
#pragma once

namespace platform {

// Thrown by Exit and caught by RunProgram (or by a test), so the stack unwinds
// and the terminal is restored before the process ends.
struct ProgramExit {
  int code;
  int signal = 0;  // an ending signal that the program unwound for
};

// Ends the program with this exit code: the screen is flushed first.
[[noreturn]] void Exit(int code);

enum class ScreenChoice {
  kStandardIo,         // the terminal on standard input and output
  kControllingTerminal,  // /dev/tty, for a door whose standard I/O is the caller
};

// What a program does while its terminal is below 80x25.
enum class WhenTooSmall {
  kWaitInNotice,  // it waits in the size notice until the window is big enough
  kGoOn,          // it goes on (a door serving its caller); the notice stays until then
};

}  // namespace platform
