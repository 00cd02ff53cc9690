/*
 * Attempts output without waiting for room, leaving the flags of a description shared with others
 * alone where it can. The constructor settles the way once: send for a socket, a separately opened
 * non-blocking description for a terminal or FIFO, and poll before write as the fallback.
 * WriteOnce follows that choice and may take only part of the data, so its caller must look at the
 * count. Adopt instead switches the given description itself to non-blocking.
 */
#include "non_blocking_output.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

namespace platform {
namespace {

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_rdev == b.st_rdev;
}

int OpenOwn(const char* path, const struct stat& info) {
  // O_NONBLOCK belongs to the open file description, which duplicated and inherited descriptors
  // share; a fresh open has flags of its own.
  const int own = ::open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (own < 0) return -1;
  struct stat again {};
  // The name may lead to another file than the descriptor does, so the result is kept only if
  // device, inode and device number all agree.
  if (::fstat(own, &again) != 0 || !SameFile(info, again)) {
    ::close(own);
    return -1;
  }
  return own;
}

// A description of our own on the file `fd` is open on, or -1.
int ReopenNonBlocking(int fd, const struct stat& info) {
  // A pty's master is /dev/ptmx by name: opening that again makes a new pty.
  int pty_number = 0;
  if (::ioctl(fd, TIOCGPTN, &pty_number) == 0) return -1;
  char path[32];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  int own = OpenOwn(path, info);
  if (own < 0 && S_ISCHR(info.st_mode)) {
    char name[256];
    if (::ttyname_r(fd, name, sizeof name) == 0) own = OpenOwn(name, info);
  }
  return own;
}

// A pipe whose reader has gone raises SIGPIPE on write. The signal is held
// back for the one call and taken off again if this write raised it, so the
// program sees EPIPE instead of dying, and no child inherits an ignored SIGPIPE.
ssize_t WriteWithoutSigpipe(int fd, const void* data, std::size_t size) {
  sigset_t pipe_only;
  sigset_t previous;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_only, &previous);
  sigset_t pending;
  sigpending(&pending);
  // A SIGPIPE already pending before the write is not ours to take off, so it is noted here and
  // left for the program.
  const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
  const ssize_t result = ::write(fd, data, size);
  const int error = errno;
  if (result < 0 && error == EPIPE && !was_pending) {
    const timespec no_wait{};
    sigtimedwait(&pipe_only, nullptr, &no_wait);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = error;
  return result;
}

}  // namespace

NonBlockingOutput::NonBlockingOutput(int fd) {
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0) return;
  fd_ = fd;
  fifo_ = S_ISFIFO(info.st_mode);
  if (S_ISSOCK(info.st_mode)) {
    way_ = Way::kSend;
    return;
  }
  const bool terminal = ::isatty(fd) == 1;
  if (terminal || fifo_) {
    const int own = ReopenNonBlocking(fd, info);
    if (own >= 0) {
      fd_ = own;
      owned_ = true;
      way_ = Way::kOwnDescription;
      return;
    }
  }
  way_ = Way::kPollThenWrite;
  // Ready does not mean room for everything: a blocking write larger than the room would wait. A
  // terminal therefore gets one byte a call and a FIFO at most PIPE_BUF, so with a PIPE_BUF of
  // 4096 a request for 10000 bytes is cut to 4096. Zero means no limit.
  limit_ = terminal ? 1 : fifo_ ? PIPE_BUF : 0;
}

NonBlockingOutput NonBlockingOutput::Adopt(int fd) {
  NonBlockingOutput output;
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0) return output;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ((flags & O_NONBLOCK) == 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)) return output;
  output.fd_ = fd;
  output.fifo_ = S_ISFIFO(info.st_mode);
  output.way_ = S_ISSOCK(info.st_mode) ? Way::kSend : Way::kOwnDescription;
  return output;
}

NonBlockingOutput::~NonBlockingOutput() { Close(); }

NonBlockingOutput::NonBlockingOutput(NonBlockingOutput&& other) noexcept { *this = std::move(other); }

NonBlockingOutput& NonBlockingOutput::operator=(NonBlockingOutput&& other) noexcept {
  if (this != &other) {
    Close();
    // The source is left with no descriptor and Way::kNone, so its destructor closes nothing and
    // writing to it gives EBADF.
    fd_ = std::exchange(other.fd_, -1);
    owned_ = std::exchange(other.owned_, false);
    fifo_ = other.fifo_;
    limit_ = other.limit_;
    way_ = std::exchange(other.way_, Way::kNone);
  }
  return *this;
}

void NonBlockingOutput::Close() {
  if (owned_ && fd_ >= 0) ::close(fd_);
  fd_ = -1;
  owned_ = false;
  way_ = Way::kNone;
}

ssize_t NonBlockingOutput::WriteOnce(const void* data, std::size_t size) {
  switch (way_) {
    case Way::kNone:
      errno = EBADF;
      return -1;
    case Way::kSend:
      return ::send(fd_, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    case Way::kOwnDescription:
      return fifo_ ? WriteWithoutSigpipe(fd_, data, size) : ::write(fd_, data, size);
    case Way::kPollThenWrite:
      break;
  }
  pollfd room{fd_, POLLOUT, 0};
  const int ready = ::poll(&room, 1, 0);
  if (ready < 0) return -1;  // EINTR: the caller tries again
  if (ready == 0) {
    errno = EAGAIN;
    return -1;
  }
  if (room.revents & POLLNVAL) {
    errno = EBADF;
    return -1;
  }
  // An error reported along with POLLOUT goes on to the write, which sets the more exact errno,
  // such as EPIPE.
  if ((room.revents & (POLLERR | POLLHUP)) && !(room.revents & POLLOUT)) {
    errno = EIO;
    return -1;
  }
  if (limit_ != 0 && size > limit_) size = limit_;
  return fifo_ ? WriteWithoutSigpipe(fd_, data, size) : ::write(fd_, data, size);
}

}  // namespace platform
