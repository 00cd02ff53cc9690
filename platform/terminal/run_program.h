// The start of a program: the console back end is chosen (the terminal when
// there is one, otherwise the back end without a terminal), the signal
// handlers are installed, the body runs, and every way out restores.
#pragma once

#include "program.h"

namespace platform {

// Starts the console, runs `body` and returns its exit code; an ending
// signal that unwound the program ends it by that signal instead.
int RunProgram(int argc, char** argv, ScreenChoice screen, int (*body)(int argc, char** argv),
               WhenTooSmall when_too_small = WhenTooSmall::kWaitInNotice);

// Called with the signal when an ending signal ends the program, after it
// unwound and before it dies of the signal (a door logs how it ended).
void SetSignalEndHook(void (*hook)(int signal_number));

}  // namespace platform
