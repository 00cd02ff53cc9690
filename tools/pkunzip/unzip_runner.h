// Runs Info-ZIP unzip as a child: by argv, never through a shell, with
// standard input on /dev/null so that it can never stop at a question.
#pragma once

#include <string>
#include <vector>

namespace pkunzip {

struct ChildResult {
  bool started = false;  // false: fork or exec failed, `error` says why
  int exit_code = -1;    // when it exited
  int signal = 0;        // when a signal ended it
  std::string error;
};

// The words of the unzip command that extracts the members matching `specs`
// and none of `exclusions` into `directory`: quiet, overwriting (a name
// stored twice; nothing else is there), names matched without regard to case
// unless `ignore_case` is false, and an empty password so that an encrypted
// member is skipped instead of asked about.
std::vector<std::string> UnzipArguments(const std::string& archive, const std::string& directory,
                                        const std::vector<std::string>& specs,
                                        const std::vector<std::string>& exclusions, bool ignore_case = true);

// Runs argv[0] (searched in PATH) with argv and waits for it. `keep_fd`, when
// not -1, is open in the child as descriptor 3; every other descriptor above
// 2 is closed there.
ChildResult RunChild(const std::vector<std::string>& argv, int keep_fd = -1);

}  // namespace pkunzip
