// The outside extractor, pkunzip.exe, run from the door's current directory.
#pragma once

#include <string>
#include <vector>

#include "counted_string.h"

// Taken from the current directory, never from a search of the PATH.
constexpr const char* kExtractorProgram = "./pkunzip.exe";

// The command line as separate words: leave out the pictures and programs,
// overwrite without asking, and extract the *.ans members of the archive
// into the directory. No word is cut and no shell ever sees them; a name
// that begins with '-' is given as "./-..." so that it stays a name.
std::vector<std::string> ExtractorArguments(const String255& archive, const String255& target_directory);

// Runs the extractor and waits for it. Its messages go to the local screen
// and, a line each, to the sysop log, with its exit code when it failed (or
// that it could not be started); the door goes on in any case. A hang-up of
// the caller meanwhile ends the extractor and then the door (exit code 1).
void RunExtractor(const String255& archive, const String255& target_directory);
