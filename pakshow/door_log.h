// The door's lines in the sysop log: where they go, the session's start and
// its end. The log file is named by kLogVariable; without it the lines go to
// standard error when that is neither the caller's line nor the local screen.
#pragma once

#include <string_view>

#include "program.h"

constexpr const char* kLogVariable = "PAKSHOW_LOG";

// Opens the log for the node that parameter 1 names, keeping out of the
// caller's connection as FOSSIL_COM<n> gives it and of `screen`, and logs
// the start. A log file that cannot be opened is said in the first line.
void StartDoorLog(int argc, char** argv, platform::ScreenChoice screen);

// What an exit code of the door means: "normal end", "carrier lost",
// "Ctrl+Break" or "I/O error".
std::string_view ExitReason(int exit_code);

// The last line, once the door's body has returned; a signal dispatcher
// passes its own reason ("SIGTERM"). Closes the log.
void LogDoorEnd(int exit_code, std::string_view reason);
// The end when an ending signal (SIGTERM, SIGHUP, ...) ended the door.
void LogDoorEndBySignal(int signal_number);
