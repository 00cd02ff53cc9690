#include "child_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string_view>

#include "event_loop.h"
#include "output_relay.h"
#include "program.h"
#include "spawn_process.h"

namespace pkunzip {
namespace {

// How long a child asked to stop by SIGTERM may take before SIGKILL.
constexpr std::uint64_t kStopGraceMs = 500;
// How often the bytes a child has written are looked at under a limit (and
// whether it ended, where there is no pidfd to tell).
constexpr std::uint64_t kLimitCheckMs = 10;
// The pipe of an output that is taken (F_SETPIPE_SZ), the most an
// unprivileged pipe may hold by default: measured, 256 KiB still leaves
// turns that cost 3 % of a small pack's time. It counts towards the pages
// all pipes of a user may hold (pipe-user-pages-soft, 64 MiB by default)
// only while unzip runs; past that, the system gives new pipes less room.
constexpr int kTakenOutputPipeSize = 1 << 20;

// The child's I/O counts, opened while it runs: once it has ended, the
// kernel gives its /proc entries to root, and only a descriptor opened
// before still reads them (as an ordinary user; root may always look).
int OpenIoCounts(pid_t pid) {
  char path[32];
  std::snprintf(path, sizeof path, "/proc/%d/io", static_cast<int>(pid));
  return open(path, O_RDONLY | O_CLOEXEC);
}

// What the kernel counted of the child's write calls so far ("wchar"),
// those of the children it has waited for included; read with one pread:
// looked at every 10 ms, it is no place for a stream.
std::uint64_t BytesWrittenBy(int io_fd) {
  if (io_fd < 0) return 0;
  char text[512];
  const ssize_t n = pread(io_fd, text, sizeof text - 1, 0);
  if (n <= 0) return 0;
  const std::string_view io(text, static_cast<std::size_t>(n));
  constexpr std::string_view kKey = "wchar: ";  // no other line's key holds it
  const std::size_t at = io.find(kKey);
  std::uint64_t value = 0;
  if (at != std::string_view::npos) std::from_chars(io.data() + at + kKey.size(), io.data() + io.size(), value);
  return value;
}

// No file the child writes may grow past the limit: past it, SIGXFSZ ends
// the child at once.
void LimitFileSize(std::uint64_t max_bytes) {
  const rlimit file_size{max_bytes, max_bytes};
  setrlimit(RLIMIT_FSIZE, &file_size);
  const rlimit no_core{0, 0};  // SIGXFSZ would otherwise leave a core file
  setrlimit(RLIMIT_CORE, &no_core);
}

// A started child as the event loop sees it: its end (a pidfd), its two
// output pipes, the check of its byte limit and the grace of a stop, each
// one a reason to wake. Whichever way the wait is left, the child is gone
// and waited for when this is: unwound by a stop signal, its group gets
// SIGTERM and, after the grace, SIGKILL.
class RunningChild : public platform::EventSource {
 public:
  RunningChild(pid_t pid, int out, int err, const ChildOptions& options, ChildResult& result)
      : pid_(pid),
        pidfd_(static_cast<int>(syscall(SYS_pidfd_open, pid, 0))),
        io_fd_(options.max_bytes_written != 0 ? OpenIoCounts(pid) : -1),
        options_(options),
        result_(result),
        relays_{{out, STDOUT_FILENO, options.take_output, [this] { OnOutputRefused(); }},
                {err, options.discard_errors ? -1 : STDERR_FILENO, no_taker_}},
        next_check_(platform::MonotonicMs() + kLimitCheckMs),
        unwinding_at_start_(std::uncaught_exceptions()) {
    platform::Loop().Add(this);
    for (OutputRelay& relay : relays_) platform::Loop().Add(&relay);
  }
  ~RunningChild() override {
    if (!Done() && std::uncaught_exceptions() > unwinding_at_start_) Stop();
    if (!exited_) kill(-pid_, SIGKILL);
    platform::Loop().Remove(this);
    for (OutputRelay& relay : relays_) {
      platform::Loop().Remove(&relay);
      if (relay.open()) relay.Flush();
    }
    if (pidfd_ >= 0) close(pidfd_);
    if (io_fd_ >= 0) close(io_fd_);
    Reap();
  }
  RunningChild(const RunningChild&) = delete;
  RunningChild& operator=(const RunningChild&) = delete;

  void WaitForEnd() {
    platform::Loop().WaitUntil([this] { return Done(); });
  }

  int Descriptor() const override { return exited_ ? -1 : pidfd_; }
  short Events() const override { return POLLIN; }
  void OnReady(short /*revents*/) override { LookForEnd(); }
  std::optional<std::uint64_t> Deadline() const override {
    if (exited_) return std::nullopt;
    std::optional<std::uint64_t> due;
    if (options_.max_bytes_written != 0 || pidfd_ < 0) due = next_check_;
    if (kill_at_) due = due ? std::min(*due, *kill_at_) : *kill_at_;
    return due;
  }
  void OnDeadline(std::uint64_t now) override {
    if (kill_at_ && now >= *kill_at_) {
      kill(-pid_, SIGKILL);
      kill_at_.reset();
    }
    if (now >= next_check_) {
      next_check_ = now + kLimitCheckMs;
      CheckByteLimit();
    }
    if (pidfd_ < 0) LookForEnd();
  }

 private:
  bool Done() const { return exited_ && !relays_[0].open() && !relays_[1].open(); }

  // Waited for only during unwinding, so the loop does not end the program
  // here again for the signal that is on its way.
  void Stop() {
    if (!exited_) {
      result_.stopped = true;
      kill(-pid_, SIGTERM);
      kill_at_ = platform::MonotonicMs() + kStopGraceMs;
    }
    platform::Loop().WaitUntil([this] { return Done(); });
  }

  void OnOutputRefused() {
    if (exited_) return;
    result_.output_refused = true;
    kill(-pid_, SIGKILL);
  }

  void CheckByteLimit() {
    if (options_.max_bytes_written == 0) return;
    result_.bytes_written = std::max(result_.bytes_written, BytesWrittenBy(io_fd_));
    if (result_.bytes_written >= options_.max_bytes_written) {
      result_.over_byte_limit = true;
      kill(-pid_, SIGKILL);
    }
  }

  void LookForEnd() {
    if (exited_) return;
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != pid_) {
      return;
    }
    // Its last writes count too (it is still there to be looked at).
    CheckByteLimit();
    // The leader is gone: whatever else is in its group goes too, while
    // the group still has its name.
    kill(-pid_, SIGKILL);
    exited_ = true;
  }

  void Reap() {
    int status = 0;
    rusage usage{};
    while (wait4(pid_, &status, 0, &usage) < 0) {
      if (errno != EINTR) {
        result_.error = std::strerror(errno);
        return;
      }
    }
    result_.started = true;
    result_.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                          static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (WIFEXITED(status)) result_.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result_.signal = WTERMSIG(status);
    if (result_.signal == SIGXFSZ) result_.over_byte_limit = true;
  }

  const pid_t pid_;
  const int pidfd_;
  const int io_fd_;
  const ChildOptions& options_;
  ChildResult& result_;
  const OutputRelay::Taker no_taker_;
  OutputRelay relays_[2];
  std::uint64_t next_check_;
  std::optional<std::uint64_t> kill_at_;
  bool exited_ = false;
  const int unwinding_at_start_;
};

}  // namespace

ChildResult RunChild(const std::vector<std::string>& argv, const ChildOptions& options) {
  ChildResult result;
  int out[2];
  int err[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    result.error = std::strerror(errno);
    return result;
  }
  // With the pipe's usual 64 KiB, unzip stops at every fill until it is
  // read, and the two take turns all along. (Where the system allows less,
  // the pipe stays as it is.)
  if (options.take_output) fcntl(out[0], F_SETPIPE_SZ, kTakenOutputPipeSize);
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

  try {
    RunningChild child(pid, out[0], err[0], options, result);
    child.WaitForEnd();
  } catch (const platform::ProgramExit& exit) {
    // A stop signal: the child's group was ended on the way here. The signal
    // stays noted, for the caller to die of once it has cleaned up.
    if (exit.signal == 0) throw;
  }
  return result;
}

}  // namespace pkunzip
