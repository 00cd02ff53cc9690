// The door's lines in the sysop log: where they go, the session's start and
// its end. The log file is named by kLogVariable; without it the lines go to
// standard error when that is neither the caller's line nor the local screen.
// Each line names its session: "node <n>" (the drop file's node, else the COM
// port) and the process id.
#pragma once

#include <string>
#include <string_view>

#include "program.h"

constexpr const char* kLogVariable = "PAKSHOW_LOG";

// Opens the log for the node that parameter 1 names, keeping out of the
// caller's connection as FOSSIL_COM<n> gives it and of `screen`, and logs
// the start, with the caller's handle when the drop file gives it. A log
// file that cannot be opened is said in the next line. What is logged from
// here to EndOfStartUp is kept, to be said again on standard error at the
// end when the log goes nowhere.
void StartDoorLog(int argc, char** argv, platform::ScreenChoice screen);

// The start-up is over: later lines are the session's, not kept.
void EndOfStartUp();

// What `exit_code` means this time, when it is not what it usually means:
// no connection to the caller rather than a carrier lost, say.
void NoteEndReason(int exit_code, std::string reason);

// What an exit code of the door means: the reason noted for it, else
// "normal end", "carrier lost", "Ctrl+Break" or "I/O error".
std::string ExitReason(int exit_code);

// The last line, once the door's body has returned and the terminal is
// restored; a signal dispatcher passes its own reason ("SIGTERM"). When the
// log went nowhere, the start-up's problems and this line go to standard
// error, if that is not the caller's line. Closes the log.
void LogDoorEnd(int exit_code, std::string_view reason);
// The end when an ending signal (SIGTERM, SIGHUP, ...) ended the door.
void LogDoorEndBySignal(int signal_number);
