#include "link.h"

#include "terminal_guard.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace fossil {

namespace {

LinkCounters g_counters;

constexpr int kConnectTimeoutMs = 10000;

std::string SystemError(int error) { return std::strerror(error); }

bool IsSocket(int descriptor) {
  struct stat info {};
  return fstat(descriptor, &info) == 0 && S_ISSOCK(info.st_mode);
}

int PollOne(int descriptor, short events, int timeout_ms, short& revents) {
  pollfd entry{descriptor, events, 0};
  const int ready = poll(&entry, 1, timeout_ms);
  revents = entry.revents;
  return ready;
}

speed_t SpeedOfCode(std::uint8_t code) {
  switch (code >> 5) {
    case 0: return B19200;
    case 1: return B38400;
    case 2: return B300;
    case 3: return B600;
    case 4: return B1200;
    case 5: return B2400;
    case 6: return B4800;
    default: return B9600;
  }
}

int ConnectWithTimeout(const addrinfo& address, int& error) {
  const int descriptor =
      socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, address.ai_protocol);
  if (descriptor < 0) {
    error = errno;
    return -1;
  }
  if (connect(descriptor, address.ai_addr, address.ai_addrlen) == 0) return descriptor;
  if (errno != EINPROGRESS) {
    error = errno;
    close(descriptor);
    return -1;
  }
  short revents = 0;
  int ready;
  do {
    ready = PollOne(descriptor, POLLOUT, kConnectTimeoutMs, revents);
  } while (ready < 0 && errno == EINTR);
  if (ready == 0) {
    error = ETIMEDOUT;
    close(descriptor);
    return -1;
  }
  int status = 0;
  socklen_t length = sizeof status;
  if (getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &status, &length) != 0 || status != 0) {
    error = status != 0 ? status : errno;
    close(descriptor);
    return -1;
  }
  return descriptor;
}

}  // namespace

LinkCounters& Counters() { return g_counters; }
void ResetCounters() { g_counters = {}; }

void Link::RememberTerminal(int descriptor) {
  if (terminal_count_ >= 2 || !isatty(descriptor)) return;
  TerminalMode& mode = terminals_[terminal_count_];
  if (tcgetattr(descriptor, &mode.saved) != 0) return;
  mode.descriptor = descriptor;
  mode.raw = false;
  ++terminal_count_;
}

bool Link::TakeStandardIo(std::string& error) {
  if (fcntl(0, F_GETFL) < 0 || fcntl(1, F_GETFL) < 0) {
    error = "standard input or output is not open";
    return false;
  }
  // The door keeps private copies that no child inherits, and its own
  // standard input and output become /dev/null, so that nothing written
  // there by the door or a child lands in the caller's stream unasked.
  in_ = fcntl(0, F_DUPFD_CLOEXEC, 3);
  out_ = fcntl(1, F_DUPFD_CLOEXEC, 3);
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (in_ < 0 || out_ < 0 || null < 0) {
    error = "cannot take over standard input and output: " + SystemError(errno);
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
    if (null >= 0) close(null);
    in_ = out_ = -1;
    return false;
  }
  dup2(null, 0);
  dup2(null, 1);
  close(null);
  owned_ = true;
  RememberTerminal(in_);
  struct stat in_info {};
  struct stat out_info {};
  fstat(in_, &in_info);
  fstat(out_, &out_info);
  const bool same_terminal = terminal_count_ == 1 && in_info.st_rdev == out_info.st_rdev;
  if (!same_terminal) RememberTerminal(out_);
  return true;
}

bool Link::AdoptDescriptor(int descriptor, std::string& error) {
  const int flags = fcntl(descriptor, F_GETFD);
  if (flags < 0) {
    error = "descriptor " + std::to_string(descriptor) + " is not open";
    return false;
  }
  if (IsSocket(descriptor)) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (getpeername(descriptor, reinterpret_cast<sockaddr*>(&peer), &length) != 0) {
      error = "descriptor " + std::to_string(descriptor) + " is not a connected socket: " + SystemError(errno);
      return false;
    }
  } else if (!isatty(descriptor)) {
    error = "descriptor " + std::to_string(descriptor) + " is neither a socket nor a terminal";
    return false;
  }
  // Children of the door (the extractor) must not hold the caller.
  fcntl(descriptor, F_SETFD, flags | FD_CLOEXEC);
  in_ = out_ = descriptor;
  RememberTerminal(descriptor);
  return true;
}

bool Link::ConnectTcp(const std::string& host, const std::string& service, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* addresses = nullptr;
  const int resolved = getaddrinfo(host.c_str(), service.c_str(), &hints, &addresses);
  if (resolved != 0) {
    error = "cannot find host " + host + ": " + gai_strerror(resolved);
    return false;
  }
  int last_error = ECONNREFUSED;
  int descriptor = -1;
  for (const addrinfo* address = addresses; address && descriptor < 0; address = address->ai_next) {
    descriptor = ConnectWithTimeout(*address, last_error);
  }
  freeaddrinfo(addresses);
  if (descriptor < 0) {
    error = "cannot connect to " + host + " port " + service + ": " + SystemError(last_error);
    return false;
  }
  // The driver gathers its output itself; Nagle's delay would only add
  // to the echo of every key.
  const int on = 1;
  setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  in_ = out_ = descriptor;
  owned_ = true;
  return true;
}

bool Link::OpenDevice(const std::string& device, std::string& error) {
  const int descriptor = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) {
    error = "cannot open: " + SystemError(errno);
    return false;
  }
  if (!isatty(descriptor)) {
    close(descriptor);
    error = "not a serial device (terminal)";
    return false;
  }
  in_ = out_ = descriptor;
  owned_ = true;
  serial_device_ = true;
  RememberTerminal(descriptor);
  return true;
}

std::unique_ptr<Link> Link::Open(const PortConfig& config, std::string& error) {
  std::unique_ptr<Link> link(new Link());
  bool opened = false;
  switch (config.kind) {
    case LinkKind::kStandardIo: opened = link->TakeStandardIo(error); break;
    case LinkKind::kDescriptor: opened = link->AdoptDescriptor(config.descriptor, error); break;
    case LinkKind::kTcp: opened = link->ConnectTcp(config.host, config.service, error); break;
    case LinkKind::kDevice: opened = link->OpenDevice(config.device, error); break;
    case LinkKind::kDoor32: error = "a door32: setting names no connection until its drop file is read"; break;
  }
  if (!opened) return nullptr;
  link->in_is_socket_ = IsSocket(link->in_);
  // A device the driver opened is its own already; what the BBS handed over
  // is written through a description of the door's own.
  link->output_ = link->serial_device_ ? platform::NonBlockingOutput::Adopt(link->out_)
                                       : platform::NonBlockingOutput(link->out_);
  return link;
}

Link::~Link() {
  RestoreMode();
  if (owned_) {
    if (out_ != in_ && out_ >= 0) close(out_);
    if (in_ >= 0) close(in_);
  }
}

short Link::InputEvents() const { return static_cast<short>(POLLIN | (in_is_socket_ ? POLLRDHUP : 0)); }

bool Link::HungUpWithoutData(short revents) { return (revents & (POLLHUP | POLLERR | POLLRDHUP | POLLNVAL)) != 0; }

Link::ReadResult Link::ReadSome(std::uint8_t* buffer, std::size_t capacity, std::size_t& got) {
  got = 0;
  const ssize_t count = in_is_socket_ ? recv(in_, buffer, capacity, MSG_DONTWAIT) : read(in_, buffer, capacity);
  ++g_counters.reads;
  if (count > 0) {
    got = static_cast<std::size_t>(count);
    return ReadResult::kData;
  }
  if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return ReadResult::kNothing;
  return ReadResult::kHungUp;  // end of file, reset, EIO of a hung-up terminal
}

Link::WriteResult Link::WriteSome(const std::uint8_t* data, std::size_t size, std::size_t& written) {
  written = 0;
  while (written < size) {
    const ssize_t count = output_.WriteOnce(data + written, size - written);
    ++g_counters.writes;
    if (count > 0) {
      written += static_cast<std::size_t>(count);
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return WriteResult::kWouldBlock;
    return WriteResult::kHungUp;  // EPIPE, ECONNRESET, EIO, ...
  }
  return WriteResult::kDone;
}

std::optional<bool> Link::CarrierLine() const {
  if (!serial_device_) return std::nullopt;
  int lines = 0;
  if (ioctl(in_, TIOCMGET, &lines) != 0) return std::nullopt;  // a pty has no modem lines
  return (lines & TIOCM_CAR) != 0;
}

void Link::SetLineFormat(std::uint8_t baud_code) {
  if (!serial_device_) return;
  termios mode{};
  if (tcgetattr(in_, &mode) != 0) return;
  const speed_t speed = SpeedOfCode(baud_code);
  cfsetispeed(&mode, speed);
  cfsetospeed(&mode, speed);
  static constexpr tcflag_t kSizes[4] = {CS5, CS6, CS7, CS8};
  mode.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD);
  mode.c_cflag |= kSizes[baud_code & 0x03];
  if (baud_code & 0x04) mode.c_cflag |= CSTOPB;
  switch ((baud_code >> 3) & 0x03) {
    case 1: mode.c_cflag |= PARENB | PARODD; break;
    case 3: mode.c_cflag |= PARENB; break;
    default: break;  // 00 and 10: no parity
  }
  tcsetattr(in_, TCSADRAIN, &mode);
}

void Link::EnterRawMode() {
  for (int i = 0; i < terminal_count_; ++i) {
    TerminalMode& terminal = terminals_[i];
    if (terminal.raw) continue;
    termios mode{};
    if (tcgetattr(terminal.descriptor, &mode) != 0) continue;
    const tcflag_t format = mode.c_cflag & (CSIZE | CSTOPB | PARENB | PARODD);
    cfmakeraw(&mode);
    if (serial_device_) {
      // Keep the character format of function 00h; the driver reads DCD
      // itself, so the line works with or without a carrier.
      mode.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD);
      mode.c_cflag |= format | CLOCAL | CREAD;
    }
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    if (tcsetattr(terminal.descriptor, TCSANOW, &mode) == 0) {
      terminal.raw = true;
      terminal.guard = GuardTerminalMode(terminal.descriptor, terminal.saved);
    }
  }
}

void Link::RestoreMode() {
  for (int i = terminal_count_ - 1; i >= 0; --i) {
    TerminalMode& terminal = terminals_[i];
    if (!terminal.raw) continue;
    ForgetTerminalMode(terminal.guard);
    terminal.guard = -1;
    tcsetattr(terminal.descriptor, TCSANOW, &terminal.saved);
    terminal.raw = false;
  }
}

}  // namespace fossil
