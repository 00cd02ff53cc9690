#include "link_fixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "event_loop.h"
#include "spawn_process.h"
#include "test_child.h"

namespace fossil::testing {

ScopedEnvironment::ScopedEnvironment(std::string name, const std::string& value) : name_(std::move(name)) {
  setenv(name_.c_str(), value.c_str(), 1);
}
ScopedEnvironment::~ScopedEnvironment() { unsetenv(name_.c_str()); }

SocketPair::SocketPair() {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) throw std::runtime_error("socketpair");
  door = ends[0];
  peer = ends[1];
}
SocketPair::~SocketPair() {
  CloseDoorEnd();
  ClosePeer();
}
void SocketPair::CloseDoorEnd() {
  if (door >= 0) close(door);
  door = -1;
}
void SocketPair::ClosePeer() {
  if (peer >= 0) close(peer);
  peer = -1;
}

Door::~Door() {
  if (pid_ > 0) test_child::WaitOrKill(pid_, std::chrono::milliseconds(0));
}

void Door::Signal(int signal_number) { kill(pid_, signal_number); }

int Door::Wait() {
  const test_child::Ended ended = test_child::WaitOrKill(pid_, std::chrono::seconds(5));
  pid_ = -1;
  if (!ended.in_time) return -1000;
  return WIFSIGNALED(ended.status) ? -WTERMSIG(ended.status) : ended.ExitCode();
}

pid_t StartDoor(int input, int output, const std::string& setting, const std::string& directory, int keep) {
  platform::SpawnRequest request;
  request.argv = {FOSSIL_TEST_DOOR, "1", "38400", directory};
  request.environment = platform::EnvironmentWith("FOSSIL_COM1", setting);
  request.input = input;
  request.output = output;
  // The test's own ends of the connection stay with the test.
  if (keep >= 3) request.pass = {{keep, keep}};
  request.group = platform::ChildGroup::kOwnSession;
  return platform::Spawn(request);
}

TcpListener::TcpListener() {
  descriptor = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(descriptor, 8) != 0) {
    throw std::runtime_error("listen on loopback");
  }
  socklen_t length = sizeof address;
  getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
}
TcpListener::~TcpListener() {
  if (descriptor >= 0) close(descriptor);
}
int TcpListener::Accept() {
  pollfd entry{descriptor, POLLIN, 0};
  if (poll(&entry, 1, 5000) != 1) return -1;
  return accept4(descriptor, nullptr, nullptr, SOCK_CLOEXEC);
}

int ConnectLoopback(int port) {
  const int descriptor = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(descriptor);
    return -1;
  }
  return descriptor;
}

void WriteAll(int descriptor, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t count = send(descriptor, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (count < 0) {
      // not a socket (a pty master, a pipe)
      const ssize_t written = write(descriptor, bytes.data() + done, bytes.size() - done);
      if (written <= 0) throw std::runtime_error("write in test");
      done += static_cast<std::size_t>(written);
      continue;
    }
    done += static_cast<std::size_t>(count);
  }
}

std::string ReadFor(int descriptor, std::size_t count, int timeout_ms) {
  std::string result;
  while (result.size() < count) {
    pollfd entry{descriptor, POLLIN, 0};
    if (poll(&entry, 1, timeout_ms) != 1) break;
    char buffer[65536];
    const std::size_t want = std::min(sizeof buffer, count - result.size());
    const ssize_t got = read(descriptor, buffer, want);
    if (got <= 0) break;
    result.append(buffer, static_cast<std::size_t>(got));
  }
  return result;
}

std::string ReadUntil(int descriptor, const std::string& end, int timeout_ms) {
  std::string result;
  while (!result.ends_with(end)) {
    pollfd entry{descriptor, POLLIN, 0};
    if (poll(&entry, 1, timeout_ms) != 1) break;
    char c;
    if (read(descriptor, &c, 1) != 1) break;
    result.push_back(c);
  }
  return result;
}

std::string ReadUntilQuiet(int descriptor, int quiet_ms) {
  std::string result;
  while (true) {
    pollfd entry{descriptor, POLLIN, 0};
    if (poll(&entry, 1, quiet_ms) != 1) break;
    char buffer[4096];
    const ssize_t got = read(descriptor, buffer, sizeof buffer);
    if (got <= 0) break;
    result.append(buffer, static_cast<std::size_t>(got));
  }
  return result;
}

bool ReadToEnd(int descriptor, std::string& rest, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd entry{descriptor, POLLIN, 0};
    if (poll(&entry, 1, static_cast<int>(left.count())) != 1) return false;
    char buffer[4096];
    const ssize_t got = read(descriptor, buffer, sizeof buffer);
    if (got == 0) return true;
    if (got < 0) return errno == ECONNRESET;
    rest.append(buffer, static_cast<std::size_t>(got));
  }
}

namespace {

// An idle status request sleeps until something happens; this gives the
// event loop the test's time limit as something to wake up for.
class WakeAt : public platform::EventSource {
 public:
  explicit WakeAt(std::uint64_t deadline_ms) : deadline_ms_(deadline_ms) { platform::Loop().Add(this); }
  ~WakeAt() override { platform::Loop().Remove(this); }
  std::optional<std::uint64_t> Deadline() const override { return deadline_ms_; }

 private:
  std::uint64_t deadline_ms_;
};

}  // namespace

std::uint16_t StatusUntil(Driver& driver, std::int16_t port, std::uint16_t mask, bool set, int limit_ms) {
  const std::uint64_t deadline = platform::MonotonicMs() + static_cast<std::uint64_t>(limit_ms);
  const WakeAt wake(deadline);
  std::uint16_t status;
  do {
    status = driver.Call(kStatus, 0, port);
    if (((status & mask) != 0) == set) break;
  } while (platform::MonotonicMs() < deadline);
  return status;
}

std::string AllByteValues() {
  std::string bytes;
  for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<char>(value));
  return bytes;
}

}  // namespace fossil::testing
