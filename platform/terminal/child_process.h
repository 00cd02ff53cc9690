// Child programs: a command shell that takes over the terminal for a while,
// and a tool whose messages are shown on the console like a DOS child's.
// Every child runs in a process group of its own, which is ended (SIGTERM,
// then SIGKILL after a short grace) on every way out of the program; should
// the program be killed outright, the child gets SIGKILL from the kernel.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

// Runs `program` (a path; no PATH search) with no arguments beyond its name,
// on the terminal as the program found it (its process group in the
// foreground), and waits for it. The console is drawn again in full
// afterwards. Returns the child's exit code (128 + the signal if a signal
// ended it), or -1 when it could not be started.
int RunShellChild(const char* program);

enum class ChildOutcome {
  kEnded,         // the child ended by itself
  kNotStarted,
  kCallerHungUp,  // the caller hung up meanwhile: the child was ended
};

// What a child said and how it ended, for a program that passes it on (the
// door's sysop log): the first kKeptBytes of its output as it printed it.
struct ChildReport {
  static constexpr std::size_t kKeptBytes = 16384;
  std::string output;
  std::size_t lines = 0;  // LFs in all of the output, kept or not
  int exit_code = -1;     // 128 + the signal; -1 when it did not end by itself
};

// Runs `program` (a path; no PATH search) with `args` after its name, standard
// input from /dev/null, and writes everything it prints on standard output and
// error to the console as text, each LF as CR LF, until it ends, or until
// `caller_hung_up` (when given) says the caller is gone; `report`, when
// given, gets what it said and its exit code.
ChildOutcome RunChildShowingOutput(const char* program, const std::vector<std::string>& args,
                                   bool (*caller_hung_up)() = nullptr, ChildReport* report = nullptr);

}  // namespace platform
