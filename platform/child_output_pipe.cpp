#include "child_output_pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

ChildOutputPipe::ChildOutputPipe(std::function<void(std::string_view)> take) : take_(std::move(take)) {}

ChildOutputPipe::~ChildOutputPipe() {
  Loop().Remove(this);
  CloseWriteEnd();
  CloseReadEnd();
}

bool ChildOutputPipe::Make() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return false;
  read_fd_ = ends[0];
  write_fd_ = ends[1];
  Loop().Add(this);
  return true;
}

void ChildOutputPipe::CloseWriteEnd() {
  if (write_fd_ >= 0) ::close(write_fd_);
  write_fd_ = -1;
}

void ChildOutputPipe::CloseReadEnd() {
  if (read_fd_ >= 0) ::close(read_fd_);
  read_fd_ = -1;
}

short ChildOutputPipe::Events() const { return POLLIN; }

void ChildOutputPipe::OnReady(short /*revents*/) {
  char buffer[4096];
  const ssize_t n = ::read(read_fd_, buffer, sizeof buffer);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) {
    CloseReadEnd();
    return;
  }
  take_(std::string_view(buffer, static_cast<std::size_t>(n)));
}

}  // namespace platform
