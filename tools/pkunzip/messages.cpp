#include "messages.h"

#include <unistd.h>

#include <cerrno>

namespace pkunzip {
namespace {

void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // no one to tell: the exit code still says it
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

Messages& Messages::operator<<(std::string_view text) {
  pending_ += text;
  if (text.find('\n') != std::string_view::npos) {
    const std::size_t end = pending_.rfind('\n') + 1;
    WriteAll(fd_, std::string_view(pending_.data(), end));
    pending_.erase(0, end);
  }
  return *this;
}

void Messages::Flush() {
  WriteAll(fd_, pending_);
  pending_.clear();
}

}  // namespace pkunzip
