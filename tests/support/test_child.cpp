#include "test_child.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "spawn_process.h"

namespace test_child {
namespace {

// Reaps `pid` if it has ended; true when it has (or cannot be waited for).
bool Reaped(pid_t pid, int& status, int options) {
  pid_t got;
  do {
    got = ::waitpid(pid, &status, options);
  } while (got < 0 && errno == EINTR);
  if (got < 0) status = 0;
  return got != 0;
}

}  // namespace

int Ended::ExitCode() const { return platform::ExitCodeOf(status); }

bool Ended::Exited(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

Ended WaitOrKill(pid_t pid, std::chrono::milliseconds limit) {
  Ended ended;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Its pidfd becomes readable when it ends; without one, a look every few ms.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  while (!(ended.in_time = Reaped(pid, ended.status, WNOHANG))) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    if (pidfd >= 0) {
      pollfd watch{pidfd, POLLIN, 0};
      ::poll(&watch, 1, static_cast<int>(left.count()));
    } else {
      ::usleep(5000);
    }
  }
  if (pidfd >= 0) ::close(pidfd);
  if (!ended.in_time) {
    ::kill(pid, SIGKILL);
    Reaped(pid, ended.status, 0);
  }
  return ended;
}

}  // namespace test_child
