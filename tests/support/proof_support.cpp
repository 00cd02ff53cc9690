#include "proof_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "spawn_process.h"
#include "tmux_pane.h"

namespace proof {

std::vector<std::string> Listing(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(dir, error)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

fs::path DemoDoorDirectory() { return fs::path(QBX_BIN_DIR).parent_path() / "demo-door"; }

fs::path DoorExtractionDirectory(const fs::path& temp) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(temp, error)) {
    if (entry.path().filename().string().starts_with(".pakshow-")) return entry.path();
  }
  return {};
}

bool WaitUntil(const std::function<bool()>& ready, std::chrono::milliseconds limit) {
  return terminal_testing::WaitUntil(ready, limit, std::chrono::milliseconds(5));
}

std::int64_t RealTimeNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

int SizeFromEnvironment(const char* name, int fallback) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return fallback;
  return std::atoi(value);
}

std::mt19937 SeededGenerator() {
  unsigned seed = static_cast<unsigned>(SizeFromEnvironment("QBX_PROOF_SEED", 0));
  if (seed == 0) seed = static_cast<unsigned>(RealTimeNanoseconds() / 1000);
  std::printf("random seed %u (QBX_PROOF_SEED=%u repeats this run)\n", seed, seed);
  return std::mt19937(seed);
}

LoopbackListener::LoopbackListener() {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd_, 64) != 0) {
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  socklen_t length = sizeof address;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
}

LoopbackListener::~LoopbackListener() {
  if (fd_ >= 0) ::close(fd_);
}

int LoopbackListener::Accept(std::chrono::milliseconds limit) const {
  pollfd wait{fd_, POLLIN, 0};
  if (::poll(&wait, 1, static_cast<int>(limit.count())) != 1) return -1;
  return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
}

int ConnectLoopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

Connection::~Connection() { Hangup(); }

bool Connection::ReadSome(int timeout_ms) {
  if (fd_ < 0 || ended_) return false;
  pollfd wait{fd_, POLLIN, 0};
  const int ready = ::poll(&wait, 1, timeout_ms);
  if (ready <= 0) return false;
  char buffer[16384];
  ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
  if (n < 0 && errno == ENOTSOCK) n = ::read(fd_, buffer, sizeof buffer);  // a pty's master, ready by poll
  if (n > 0) {
    heard_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
  if (n == 0 || (errno != EAGAIN && errno != EINTR)) ended_ = true;
  return false;
}

bool Connection::Hear(const std::string& text, std::chrono::milliseconds limit, std::size_t from) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (heard_.find(text, from) != std::string::npos) return true;
    if (ended_) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    ReadSome(static_cast<int>(std::min<long>(left.count(), 50)));
  }
}

bool Connection::HearEnd(std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!ended_ && fd_ >= 0 && std::chrono::steady_clock::now() < until) ReadSome(50);
  return ended_;
}

void Connection::Drain() {
  while (ReadSome(0)) {
  }
}

bool Connection::Send(const std::string& bytes) {
  if (fd_ < 0) return false;
  ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  if (n < 0 && errno == ENOTSOCK) n = ::write(fd_, bytes.data(), bytes.size());  // a pty's master: no SIGPIPE there
  return n == static_cast<ssize_t>(bytes.size());
}

void Connection::Hangup() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int Connection::LocalPort() const {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return -1;
  return ntohs(address.sin_port);
}

int RunCommand(const std::vector<std::string>& argv) {
  platform::SpawnRequest request;
  request.argv = argv;
  request.search_path = true;
  request.inherit_open_descriptors = true;
  const pid_t pid = platform::Spawn(request);
  if (pid < 0) return 127;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return platform::ExitCodeOf(status);
}

bool OpenRawPty(int& master, int& slave, std::string* name) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  char path[64] = {};
  if (::openpty(&master, &slave, path, nullptr, &size) != 0) return false;
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave, F_SETFD, FD_CLOEXEC);
  termios mode{};
  ::tcgetattr(slave, &mode);
  ::cfmakeraw(&mode);
  ::tcsetattr(slave, TCSANOW, &mode);
  if (name) *name = path;
  return true;
}

}  // namespace proof
