#include "child_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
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
#include "supervised_child.h"

namespace pkunzip {
namespace {

// How long unzip, asked to stop by SIGTERM, may take before SIGKILL: less
// than pkunzip.exe's own grace (platform::kChildGraceMs, which the door gives
// it), so that pkunzip.exe still removes what it staged and says how it
// ended within that.
constexpr std::uint64_t kStopGraceMs = 500;
static_assert(kStopGraceMs * 2 <= platform::kChildGraceMs);
// How often the bytes a child has written are looked at under a limit.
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

// A child as the event loop sees it: the child itself (platform's
// SupervisedChild: its end, the grace of a stop, its reaping), its two output
// pipes and the check of its byte limit, each one a reason to wake.
// Whichever way the wait is left, the child is gone and waited for when this
// is: unwound by a stop signal, its group gets SIGTERM and, after the grace,
// SIGKILL.
class RunningChild : public platform::EventSource {
 public:
  RunningChild(int out, int err, const ChildOptions& options, ChildResult& result)
      : child_(kStopGraceMs),
        options_(options),
        result_(result),
        relays_{{out, STDOUT_FILENO, options.take_output, [this] { OnOutputRefused(); }},
                {err, options.discard_errors ? -1 : STDERR_FILENO, no_taker_}},
        next_check_(platform::MonotonicMs() + kLimitCheckMs),
        unwinding_at_start_(std::uncaught_exceptions()) {
    // Its last writes count too (it is still there to be looked at).
    child_.BeforeReap([this] { CheckByteLimit(); });
    for (OutputRelay& relay : relays_) platform::Loop().Add(&relay);
  }
  ~RunningChild() override {
    if (!Done() && std::uncaught_exceptions() > unwinding_at_start_) Stop();
    child_.Kill();
    platform::Loop().Remove(this);
    for (OutputRelay& relay : relays_) {
      platform::Loop().Remove(&relay);
      if (relay.open()) relay.Flush();
    }
    if (io_fd_ >= 0) close(io_fd_);
    child_.End();  // at once: it has ended or been killed
    Note();
  }
  RunningChild(const RunningChild&) = delete;
  RunningChild& operator=(const RunningChild&) = delete;

  // False with errno when it could not be started.
  bool Start(platform::SpawnRequest request) {
    if (!child_.Start(std::move(request))) return false;
    if (options_.max_bytes_written != 0) io_fd_ = OpenIoCounts(child_.pid());
    platform::Loop().Add(this);
    return true;
  }

  void WaitForEnd() {
    platform::Loop().WaitUntil([this] { return Done(); });
  }

  std::optional<std::uint64_t> Deadline() const override {
    if (options_.max_bytes_written == 0 || !child_.Running()) return std::nullopt;
    return next_check_;
  }
  void OnDeadline(std::uint64_t now) override {
    if (now < next_check_) return;
    next_check_ = now + kLimitCheckMs;
    CheckByteLimit();
  }

 private:
  bool Done() const { return child_.Reaped() && !relays_[0].open() && !relays_[1].open(); }

  // Waited for only during unwinding, so the loop does not end the program
  // here again for the signal that is on its way.
  void Stop() {
    if (child_.Running()) {
      result_.stopped = true;
      child_.Terminate();
    }
    platform::Loop().WaitUntil([this] { return Done(); });
  }

  void OnOutputRefused() {
    if (!child_.Running()) return;
    result_.output_refused = true;
    child_.Kill();
  }

  void CheckByteLimit() {
    if (options_.max_bytes_written == 0) return;
    result_.bytes_written = std::max(result_.bytes_written, BytesWrittenBy(io_fd_));
    if (result_.bytes_written >= options_.max_bytes_written) {
      result_.over_byte_limit = true;
      child_.Kill();
    }
  }

  // How it ended, once it is reaped.
  void Note() {
    if (!child_.Reaped()) return;
    const int status = child_.Status();
    const rusage& usage = child_.Usage();
    result_.started = true;
    result_.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                          static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (WIFEXITED(status)) result_.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result_.signal = WTERMSIG(status);
    if (result_.signal == SIGXFSZ) result_.over_byte_limit = true;
  }

  platform::SupervisedChild child_;
  int io_fd_ = -1;
  const ChildOptions& options_;
  ChildResult& result_;
  const OutputRelay::Taker no_taker_;
  OutputRelay relays_[2];
  std::uint64_t next_check_;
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
  // SIGXFSZ ends a child grown past the limit, whatever pkunzip.exe was started with.
  request.default_even_if_ignored = {SIGXFSZ, SIGTERM, SIGINT, SIGHUP, SIGPIPE};
  if (options.max_bytes_written != 0) {
    const std::uint64_t max_bytes = options.max_bytes_written;
    request.in_child = [max_bytes] { LimitFileSize(max_bytes); };
  }
  try {
    // The pipes' read ends are the child's from here on; it closes them.
    RunningChild child(out[0], err[0], options, result);
    const bool started = child.Start(std::move(request));
    const int spawn_error = errno;
    close(out[1]);
    close(err[1]);
    if (!started) {
      result.error = std::string("cannot run ") + argv[0] + ": " + std::strerror(spawn_error);
      return result;
    }
    child.WaitForEnd();
  } catch (const platform::ProgramExit& exit) {
    // A stop signal: the child's group was ended on the way here. The signal
    // stays noted, for the caller to die of once it has cleaned up.
    if (exit.signal == 0) throw;
  }
  return result;
}

}  // namespace pkunzip
