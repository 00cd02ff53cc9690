#include "unzip_runner.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pkunzip {
namespace {

// unzip reads a word that starts with '-' as an option even behind the
// archive; "[-]" is the same one-character set without that meaning.
std::string QuotedLeadingDash(const std::string& spec) {
  return (!spec.empty() && spec[0] == '-') ? "[-]" + spec.substr(1) : spec;
}

}  // namespace

std::vector<std::string> UnzipArguments(const std::string& archive, const std::string& directory,
                                        const std::vector<std::string>& specs,
                                        const std::vector<std::string>& exclusions, bool ignore_case) {
  std::vector<std::string> argv = {"unzip", "-qq", "-o"};
  if (ignore_case) argv.push_back("-C");
  argv.insert(argv.end(), {"-P", "", "-d", directory, archive});
  for (const std::string& spec : specs) argv.push_back(QuotedLeadingDash(spec));
  if (!exclusions.empty()) {
    argv.push_back("-x");
    for (const std::string& exclusion : exclusions) argv.push_back(QuotedLeadingDash(exclusion));
  }
  return argv;
}

ChildResult RunChild(const std::vector<std::string>& argv, int keep_fd) {
  ChildResult result;
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& word : argv) args.push_back(const_cast<char*>(word.c_str()));
  args.push_back(nullptr);

  // The child reports a failed exec through this pipe, which exec closes.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    result.error = std::strerror(errno);
    return result;
  }
  const pid_t pid = fork();
  if (pid < 0) {
    result.error = std::strerror(errno);
    close(report[0]);
    close(report[1]);
    return result;
  }
  if (pid == 0) {
    const int null_fd = open("/dev/null", O_RDONLY);
    if (null_fd >= 0) {
      dup2(null_fd, STDIN_FILENO);
      if (null_fd != STDIN_FILENO) close(null_fd);
    }
    // Keep only standard I/O, the report pipe and the one descriptor asked
    // for, as descriptor 3.
    const int report_fd = fcntl(report[1], F_DUPFD_CLOEXEC, 4);
    if (report_fd < 0) _exit(127);
    if (keep_fd == 3) {
      fcntl(3, F_SETFD, 0);
    } else if (keep_fd >= 0) {
      dup2(keep_fd, 3);
    }
    const unsigned first_closed = keep_fd >= 0 ? 4 : 3;
    if (report_fd > static_cast<int>(first_closed)) {
      close_range(first_closed, static_cast<unsigned>(report_fd) - 1, 0);
    }
    close_range(static_cast<unsigned>(report_fd) + 1, ~0U, 0);
    report[1] = report_fd;
    execvp(args[0], args.data());
    const int err = errno;
    ssize_t ignored = write(report[1], &err, sizeof err);
    (void)ignored;
    _exit(127);
  }
  close(report[1]);
  int child_errno = 0;
  ssize_t n;
  do {
    n = read(report[0], &child_errno, sizeof child_errno);
  } while (n < 0 && errno == EINTR);
  close(report[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      result.error = std::strerror(errno);
      return result;
    }
  }
  if (n == static_cast<ssize_t>(sizeof child_errno)) {
    result.error = std::string("cannot run ") + argv[0] + ": " + std::strerror(child_errno);
    return result;
  }
  result.started = true;
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

}  // namespace pkunzip
