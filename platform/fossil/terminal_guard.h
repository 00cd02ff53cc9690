// Gives the caller's terminal its mode back when a signal ends the door
// (the BBS hanging up with SIGHUP, a SIGTERM, a fault), as the normal end
// does: a restore step of the signal dispatcher, after the local screen's.
#pragma once

#include <termios.h>

namespace fossil {

// Remembers `saved` as the mode to put back on `descriptor`; returns a slot
// for ForgetTerminalMode, or -1 when all slots are taken.
int GuardTerminalMode(int descriptor, const termios& saved);
void ForgetTerminalMode(int slot);

}  // namespace fossil
