// Key latency of the idle door: a caller through doorhost at the pack menu
// presses Down and Up in turn; each time, the time from the key's send() to
// the first byte of the door's answer on the caller's socket. The next key
// goes once the answer has been quiet for a few milliseconds.
//   door_keys <bin dir> <door dir> <keys>
// Prints "name value" lines (milliseconds).
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "door_setups.h"
#include "test_files.h"

namespace {

using Clock = std::chrono::steady_clock;

// The caller's socket, read directly so that the first byte is timed.
class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  bool Readable(int timeout_ms) const {
    pollfd wait{fd_, POLLIN, 0};
    return ::poll(&wait, 1, timeout_ms) > 0;
  }
  void Drain() const {
    char buffer[16384];
    while (::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }
  }
  bool Send(const char* bytes, std::size_t size) const {
    return ::send(fd_, bytes, size, MSG_NOSIGNAL) == static_cast<ssize_t>(size);
  }

 private:
  int fd_;
};

double Percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  const std::size_t at = std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())));
  return values[at];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: door_keys <bin dir> <door dir> <keys>\n");
    return 2;
  }
  const int keys = std::atoi(argv[3]);
  test_files::ScratchDirectory scratch("qbx-door-keys-");
  bench::RemoteDoor remote(std::filesystem::absolute(argv[1]), std::filesystem::absolute(argv[2]), scratch.Path());
  if (!remote.At().failure.empty()) {
    std::fprintf(stderr, "door_keys: %s\n", remote.At().failure.c_str());
    return 1;
  }
  const Socket caller(remote.At().socket);
  caller.Drain();
  std::vector<double> latencies;
  for (int i = 0; i < keys; ++i) {
    const char* key = i % 2 == 0 ? "\x1B[B" : "\x1B[A";
    const Clock::time_point sent = Clock::now();
    if (!caller.Send(key, 3) || !caller.Readable(5000)) {
      std::fprintf(stderr, "door_keys: no answer to key %d\n", i + 1);
      return 1;
    }
    latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
    do caller.Drain();
    while (caller.Readable(3));
  }
  std::printf("keys %d\n", keys);
  std::printf("key_latency_p50_ms %.3f\n", Percentile(latencies, 0.50));
  std::printf("key_latency_p99_ms %.3f\n", Percentile(latencies, 0.99));
  std::printf("key_latency_max_ms %.3f\n", *std::max_element(latencies.begin(), latencies.end()));
  return 0;
}
