// How a program starts and ends on the platform: the console back end is
// chosen, the body runs, and every way out (normal end, runtime error,
// Ctrl+Break, carrier loss) leaves the terminal as it was found.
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

// Called with the signal when an ending signal ends the program, after it
// unwound and before it dies of the signal (a door logs how it ended).
void SetSignalEndHook(void (*hook)(int signal_number));

// Starts the console (terminal back end when there is a terminal, headless
// otherwise), runs `body` and returns its exit code. Lives with the terminal
// back end, which owns the choice.
int RunProgram(int argc, char** argv, ScreenChoice screen, int (*body)(int argc, char** argv),
               WhenTooSmall when_too_small = WhenTooSmall::kWaitInNotice);

}  // namespace platform
