#include "child_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>

#include "printable.h"
#include "stop_signals.h"

namespace pkunzip {
namespace {

using Clock = std::chrono::steady_clock;

// How long a child asked to stop by SIGTERM may take before SIGKILL.
constexpr auto kStopGrace = std::chrono::milliseconds(500);
// How often the bytes a child has written are looked at under a limit.
constexpr int kLimitCheckMs = 10;

// From a child's output pipe: to a function that takes the bytes as they
// come, or line by line to one of our descriptors (-1: nowhere), each line
// through Printable, so a member name in unzip's messages cannot hold an
// escape sequence.
class OutputRelay {
 public:
  OutputRelay(int from, int to, const std::function<bool(std::string_view)>& take)
      : from_(from), to_(to), take_(take) {}
  int from() const { return from_; }
  bool refused() const { return refused_; }
  // Reads what is there; false at end of file.
  bool Pump() {
    char buffer[1 << 16];
    const ssize_t n = read(from_, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (n <= 0) {
      Flush();
      return false;
    }
    if (take_) {
      if (!refused_ && !take_(std::string_view(buffer, static_cast<std::size_t>(n)))) refused_ = true;
      return true;
    }
    if (to_ < 0) return true;
    pending_.append(buffer, static_cast<std::size_t>(n));
    const std::size_t end = pending_.rfind('\n');
    if (end != std::string::npos) {
      WriteAll(Printable(std::string_view(pending_).substr(0, end + 1), /*keep_newlines=*/true));
      pending_.erase(0, end + 1);
    }
    if (pending_.size() > 4096) Flush();  // a line without end
    return true;
  }
  void Flush() {
    if (!pending_.empty()) WriteAll(Printable(pending_, /*keep_newlines=*/true));
    pending_.clear();
  }

 private:
  void WriteAll(const std::string& text) const {
    for (std::size_t done = 0; done < text.size();) {
      const ssize_t n = write(to_, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }
  int from_;
  int to_;
  const std::function<bool(std::string_view)>& take_;
  std::string pending_;
  bool refused_ = false;
};

// What the kernel counted of the child's write calls so far ("wchar").
std::uint64_t BytesWrittenBy(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value) {
    if (key == "wchar:") return value;
  }
  return 0;
}

[[noreturn]] void ExecChild(char* const* args, int report_fd, int keep_fd, int out_fd, int err_fd,
                            pid_t parent, const ChildOptions& options) {
  setpgid(0, 0);
  // Should pkunzip.exe die without its orderly stop, unzip goes with it.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(127);
  // A file grown past the limit ends the child at once (SIGXFSZ), whatever
  // pkunzip.exe was started with.
  for (int signal : {SIGXFSZ, SIGTERM, SIGINT, SIGHUP, SIGPIPE}) std::signal(signal, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (options.max_bytes_written != 0) {
    const rlimit file_size{options.max_bytes_written, options.max_bytes_written};
    setrlimit(RLIMIT_FSIZE, &file_size);
    const rlimit no_core{0, 0};  // SIGXFSZ would otherwise leave a core file
    setrlimit(RLIMIT_CORE, &no_core);
  }
  const int null_fd = open("/dev/null", O_RDONLY);
  if (null_fd >= 0) {
    dup2(null_fd, STDIN_FILENO);
    if (null_fd != STDIN_FILENO) close(null_fd);
  }
  dup2(out_fd, STDOUT_FILENO);
  dup2(err_fd, STDERR_FILENO);
  // Keep only standard I/O, the report pipe and the one descriptor asked
  // for, as descriptor 3.
  report_fd = fcntl(report_fd, F_DUPFD_CLOEXEC, 4);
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
  execvp(args[0], args);
  const int err = errno;
  ssize_t ignored = write(report_fd, &err, sizeof err);
  (void)ignored;
  _exit(127);
}

}  // namespace

ChildResult RunChild(const std::vector<std::string>& argv, const ChildOptions& options) {
  ChildResult result;
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& word : argv) args.push_back(const_cast<char*>(word.c_str()));
  args.push_back(nullptr);

  // The child reports a failed exec through this pipe, which exec closes.
  int report[2];
  int out[2];
  int err[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    result.error = std::strerror(errno);
    return result;
  }
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    result.error = std::strerror(errno);
    close(report[0]);
    close(report[1]);
    return result;
  }
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    result.error = std::strerror(errno);
    for (int fd : {report[0], report[1], out[0], out[1], err[0], err[1]}) close(fd);
    return result;
  }
  if (pid == 0) ExecChild(args.data(), report[1], options.keep_fd, out[1], err[1], parent, options);
  setpgid(pid, pid);  // also here, so that the group exists before any kill
  close(report[1]);
  close(out[1]);
  close(err[1]);
  int child_errno = 0;
  ssize_t n;
  do {
    n = read(report[0], &child_errno, sizeof child_errno);
  } while (n < 0 && errno == EINTR);
  close(report[0]);

  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  const std::function<bool(std::string_view)> no_taker;
  OutputRelay relays[] = {OutputRelay(out[0], STDOUT_FILENO, options.take_output),
                          OutputRelay(err[0], options.discard_errors ? -1 : STDERR_FILENO, no_taker)};
  bool open_relays[] = {true, true};
  bool exited = false;
  bool asked_to_stop = false;
  Clock::time_point kill_at{};
  while (!exited || open_relays[0] || open_relays[1]) {
    if (!exited && !asked_to_stop && StopSignal() != 0) {
      asked_to_stop = true;
      result.stopped = true;
      kill(-pid, SIGTERM);
      kill_at = Clock::now() + kStopGrace;
    }
    pollfd fds[4];
    nfds_t count = 0;
    const int stop_fd = StopSignalDescriptor();
    if (!exited && !asked_to_stop && stop_fd >= 0) fds[count++] = {stop_fd, POLLIN, 0};
    if (!exited && pidfd >= 0) fds[count++] = {pidfd, POLLIN, 0};
    for (int i = 0; i < 2; ++i) {
      if (open_relays[i]) fds[count++] = {relays[i].from(), POLLIN, 0};
    }
    int timeout = -1;
    if (!exited && (options.max_bytes_written != 0 || pidfd < 0)) timeout = kLimitCheckMs;
    if (!exited && asked_to_stop) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(kill_at - Clock::now()).count();
      timeout = static_cast<int>(std::max<long long>(0, std::min<long long>(left, timeout < 0 ? left : timeout)));
    }
    if (poll(fds, count, timeout) < 0 && errno != EINTR) break;
    if (count > 0 && fds[0].fd == stop_fd && fds[0].revents != 0) {
      // The note itself is StopSignal(); the pipe only wakes the poll.
      char drain[64];
      while (read(stop_fd, drain, sizeof drain) > 0) {
      }
    }
    for (int i = 0; i < 2; ++i) {
      if (open_relays[i]) {
        for (nfds_t f = 0; f < count; ++f) {
          if (fds[f].fd == relays[i].from() && fds[f].revents != 0) open_relays[i] = relays[i].Pump();
        }
      }
    }
    if (exited) continue;
    if (relays[0].refused() && !result.output_refused) {
      result.output_refused = true;
      kill(-pid, SIGKILL);
    }
    if (options.max_bytes_written != 0) {
      result.bytes_written = std::max(result.bytes_written, BytesWrittenBy(pid));
      if (result.bytes_written >= options.max_bytes_written) {
        result.over_byte_limit = true;
        kill(-pid, SIGKILL);
      }
    }
    if (asked_to_stop && Clock::now() >= kill_at) kill(-pid, SIGKILL);
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) {
      // The leader is gone: whatever else is in its group goes too, while
      // the group still has its name.
      kill(-pid, SIGKILL);
      exited = true;
    }
  }
  if (pidfd >= 0) close(pidfd);
  if (!exited) kill(-pid, SIGKILL);
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      result.error = std::strerror(errno);
      close(out[0]);
      close(err[0]);
      return result;
    }
  }
  for (int i = 0; i < 2; ++i) {
    if (open_relays[i]) relays[i].Flush();
  }
  close(out[0]);
  close(err[0]);
  if (n == static_cast<ssize_t>(sizeof child_errno)) {
    result.error = std::string("cannot run ") + argv[0] + ": " + std::strerror(child_errno);
    return result;
  }
  result.started = true;
  result.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  result.max_rss_kib = usage.ru_maxrss;
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  if (result.signal == SIGXFSZ) result.over_byte_limit = true;
  return result;
}

}  // namespace pkunzip
