// Gives the caller's terminal its mode back when a signal ends the door
// (the BBS hanging up with SIGHUP, a SIGTERM), as the normal end does. The
// handler then lets the signal do what it did before, so it chains with the
// local screen's own restore.
#pragma once

#include <termios.h>

namespace fossil {

// Remembers `saved` as the mode to put back on `descriptor`; returns a slot
// for ForgetTerminalMode, or -1 when all slots are taken.
int GuardTerminalMode(int descriptor, const termios& saved);
void ForgetTerminalMode(int slot);

}  // namespace fossil
