#include "sysop_log.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <utility>

namespace sysop_log {
namespace {

struct LogState {
  bool started = false;
  std::string prefix;  // "pakshow node 1 pid 4242: "
  int descriptor = STDERR_FILENO;
  bool owned = false;
  bool keeping = false;
  std::vector<std::string> kept;
};
LogState state;

bool ShownAsIs(unsigned char c) { return c >= 0x20 && c != 0x7F && !(c >= 0x80 && c <= 0x9F); }

std::string Stamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[40];
  return std::string(text, std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local));
}

// A log on a pipe whose reader has gone must not end the program by SIGPIPE.
void WriteWithoutSigpipe(int fd, const std::string& line) {
  sigset_t pipe_only, old;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  sigset_t pending;
  sigpending(&pending);
  const bool already_pending = sigismember(&pending, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_only, &old);
  ssize_t written;
  do {
    written = ::write(fd, line.data(), line.size());
  } while (written < 0 && errno == EINTR);
  if (written < 0 && errno == EPIPE && !already_pending) {
    const timespec none{0, 0};
    sigtimedwait(&pipe_only, nullptr, &none);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// A destination that takes no more (a full pipe) drops the line rather
// than hold up the program.
void WriteIfReady(int fd, const std::string& line) {
  if (fd < 0) return;
  pollfd ready{fd, POLLOUT, 0};
  if (::poll(&ready, 1, 0) != 1 || (ready.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return;
  WriteWithoutSigpipe(fd, line);
}

}  // namespace

void Start(std::string_view program, std::string_view session, int descriptor, bool owned) {
  Stop();
  state.started = true;
  state.prefix = std::string(program) + " " + std::string(session) + ": ";
  state.descriptor = descriptor;
  state.owned = owned;
}

std::string LineFor(std::string_view stamp, std::string_view event) {
  std::string line = state.started ? std::string(stamp) + " " + state.prefix : std::string();
  for (const char c : event) {
    if (ShownAsIs(static_cast<unsigned char>(c))) {
      line += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(c));
      line += escaped;
    }
  }
  line += '\n';
  return line;
}

void Write(std::string_view event) {
  const bool keep = state.keeping && state.kept.size() < kMostKeptLines;
  if (state.descriptor < 0 && !keep) return;
  std::string line = LineFor(Stamp(), event);
  WriteIfReady(state.descriptor, line);
  if (keep) state.kept.push_back(std::move(line));
}

void WriteKept(int descriptor, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) WriteIfReady(descriptor, line);
}

void KeepLines() { state.keeping = true; }

std::vector<std::string> TakeKept() {
  state.keeping = false;
  return std::exchange(state.kept, {});
}

void Stop() {
  if (state.owned && state.descriptor >= 0) ::close(state.descriptor);
  state = LogState{};
}

}  // namespace sysop_log
