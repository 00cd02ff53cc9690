// The end of a child a test started: waited for within a limit, and killed
// and reaped all the same when the limit passed, so that no test leaves a
// process behind or hangs on one.
#pragma once

#include <sys/types.h>

#include <chrono>

namespace test_child {

struct Ended {
  int status = 0;        // the wait status
  bool in_time = false;  // false: still running at the limit, it got SIGKILL then
  // Its exit code; 128 + the signal when a signal ended it.
  int ExitCode() const;
  bool Exited(int code) const;  // it exited by itself with `code`
};

// Waits up to `limit` for the child `pid` to end; still running then, it gets
// SIGKILL. Reaped either way (status 0 when it could not be waited for).
Ended WaitOrKill(pid_t pid, std::chrono::milliseconds limit);

}  // namespace test_child
