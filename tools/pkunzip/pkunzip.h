// pkunzip.exe from its command line to its exit code.
#pragma once

#include <string>
#include <vector>

#include "messages.h"

namespace pkunzip {

// Exit codes, after PKUNZIP's error levels.
enum ExitCode : int {
  kOk = 0,
  kWarning = 1,       // some selected member was not extracted; each has a message
  kArchiveError = 3,  // not a readable ZIP archive, or unzip could not run
  kNotFound = 9,      // the archive or the target directory is missing
  kBadParameters = 10,
  kNoFiles = 11,      // no member matches the specs
  kWriteError = 50,   // the target directory cannot be written
};

// `words` are the arguments without the program name. Messages go to
// `messages`; nothing is asked, whatever the archive holds.
int RunPkunzip(const std::vector<std::string>& words, Messages& messages);

}  // namespace pkunzip
