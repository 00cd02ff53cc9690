// Helpers for the extractor's tests (and the demo door's): running programs
// with their output captured, files written and listed.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "test_files.h"

namespace pkunzip::testing {

struct RunResult {
  int exit_code = -1;  // 128 + the signal when a signal ended it (a hang ends with SIGALRM after 60 s)
  std::string output;  // standard output and standard error together
};

// Runs argv (argv[0] searched in PATH) in `directory`, standard input on an
// open pipe that nobody writes to, so that a program that asks hangs until
// its alarm instead of reading end of file.
RunResult RunProgram(const std::vector<std::string>& argv, const std::string& directory = ".");

using test_files::WriteWhole;

// Names in a directory (not "." and ".."), sorted.
std::vector<std::string> ListDirectory(const std::string& path);

// True while the process runs (a zombie has ended).
bool IsRunning(pid_t pid);

// The built pkunzip.exe.
std::string PkunzipPath();

// Replaces every occurrence of `from` by `to` (same length) in a file; for
// member names that zip will not store, patched into both of its headers.
void PatchBytes(const std::string& path, const std::string& from, const std::string& to);

}  // namespace pkunzip::testing
