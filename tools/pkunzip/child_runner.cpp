#include "child_runner.h"

#include <fcntl.h>
#include <poll.h>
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
#include "spawn_process.h"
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

// No file the child writes may grow past the limit: past it, SIGXFSZ ends
// the child at once.
void LimitFileSize(std::uint64_t max_bytes) {
  const rlimit file_size{max_bytes, max_bytes};
  setrlimit(RLIMIT_FSIZE, &file_size);
  const rlimit no_core{0, 0};  // SIGXFSZ would otherwise leave a core file
  setrlimit(RLIMIT_CORE, &no_core);
}

}  // namespace

ChildResult RunChild(const std::vector<std::string>& argv, const ChildOptions& options) {
  ChildResult result;
  int out[2];
  int err[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    result.error = std::strerror(errno);
    return result;
  }
  if (pipe2(err, O_CLOEXEC) != 0) {
    result.error = std::strerror(errno);
    close(out[0]);
    close(out[1]);
    return result;
  }
  platform::SpawnRequest request;
  request.argv = argv;
  request.search_path = true;
  request.input = platform::kNullDevice;
  request.output = out[1];
  request.error = err[1];
  if (options.keep_fd >= 0) request.pass.push_back({options.keep_fd, 3});
  request.group = platform::ChildGroup::kOwnGroup;
  // Should pkunzip.exe die without its orderly stop, unzip goes with it.
  request.die_with_parent = true;
  // SIGXFSZ ends a child grown past the limit, whatever pkunzip.exe was started with.
  request.default_even_if_ignored = {SIGXFSZ, SIGTERM, SIGINT, SIGHUP, SIGPIPE};
  if (options.max_bytes_written != 0) {
    const std::uint64_t max_bytes = options.max_bytes_written;
    request.in_child = [max_bytes] { LimitFileSize(max_bytes); };
  }
  const pid_t pid = platform::Spawn(request);
  const int spawn_error = errno;
  close(out[1]);
  close(err[1]);
  if (pid < 0) {
    close(out[0]);
    close(err[0]);
    result.error = std::string("cannot run ") + argv[0] + ": " + std::strerror(spawn_error);
    return result;
  }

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
