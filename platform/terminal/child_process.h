// Child programs: a command shell that takes over the terminal for a while,
// and a tool whose messages are shown on the console like a DOS child's.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Runs `program` (a path; no PATH search) with no arguments beyond its name,
// on the terminal as the program found it, and waits for it. The console is
// drawn again in full afterwards. Returns the child's exit code (128 + the
// signal if a signal ended it), or -1 when it could not be started.
int RunShellChild(const char* program);

// Runs `program` (a path; no PATH search) with `args` after its name, standard
// input from /dev/null, and writes everything it prints on standard output and
// error to the console as text, each LF as CR LF. Waits for it to end.
void RunChildShowingOutput(const char* program, const std::vector<std::string>& args);

}  // namespace platform
