// The door's files and settings checked once at start-up: each one that will
// not do gets a line in the sysop log, since the caller would only see a
// blank screen, an empty menu or an empty list. Nothing else changes: the
// door goes on.
#pragma once

#include <string>
#include <string_view>

// pakshow.ans, packs.dat and each listed pack's archive (read and write, as
// the door opens them), pkunzip.exe (run), and the unzip it runs (found).
void LogStartupProblems();

// Parameter 1 where it does not name COM1 to COM99 or ask for local mode:
// not a number (local mode), out of range (local mode, or no connection);
// and local mode without a keyboard, which ends at the first wait for a key.
void LogPortProblems(std::string_view com_parameter);

// Parameter 3 as the door can use it: a name it holds whole, which is not
// empty (that would name the root directory). One that will not do is said
// in the log, and no pack can then be extracted.
bool TemporaryDirectoryUsable(std::string_view directory);

// Why pkunzip.exe cannot run `unzip`, looked for as it looks for it (the
// PATH, or /bin:/usr/bin without one; an empty entry is the current
// directory); empty when it is there.
std::string UnzipProblem(const char* path_variable);
