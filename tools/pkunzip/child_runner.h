// Runs a child (Info-ZIP unzip) by argv, never through a shell: in its own
// process group, with standard input on /dev/null so that it can never stop
// at a question, its output passed on with control characters escaped, and
// within a limit on the bytes it writes. The wait is the platform's event
// loop: an ending signal (platform::signals) ends the child's whole group
// before the wait returns and stays noted for the caller to die of; the
// child is killed should pkunzip.exe itself die first.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pkunzip {

struct ChildResult {
  bool started = false;  // false: fork or exec failed, `error` says why
  int exit_code = -1;    // when it exited
  int signal = 0;        // when a signal ended it
  bool over_byte_limit = false;  // ended here (or by SIGXFSZ) for writing too much
  bool stopped = false;          // ended here because pkunzip.exe was asked to stop
  bool output_refused = false;   // ended here because `take_output` wanted no more
  std::uint64_t bytes_written = 0;  // by its write calls, as the kernel counts them
  double cpu_seconds = 0;           // user and system time, its children included
  std::string error;
};

struct ChildOptions {
  int keep_fd = -1;  // when not -1, open in the child as descriptor 3
  // 0: no limit. Otherwise no file the child writes may grow past it
  // (RLIMIT_FSIZE), and the child is ended once its write calls have reached
  // it in all, looked at every 10 ms.
  std::uint64_t max_bytes_written = 0;
  // When set, takes the child's standard output as it comes in place of
  // ours; returning false ends the child.
  std::function<bool(std::string_view)> take_output = {};
  bool discard_errors = false;  // the child's standard error goes nowhere
};

// Runs argv[0] (searched in PATH) with argv and waits for it. Every
// descriptor above 2 but `keep_fd` is closed in the child; its standard
// output and error reach ours through Printable, line by line, unless the
// options say otherwise.
ChildResult RunChild(const std::vector<std::string>& argv, const ChildOptions& options = {});

}  // namespace pkunzip
