#include "output_relay.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "printable.h"

namespace pkunzip {

OutputRelay::OutputRelay(int from, int to, const Taker& take, std::function<void()> refused)
    : from_(from), to_(to), take_(take), on_refused_(std::move(refused)) {}

OutputRelay::~OutputRelay() { close(from_); }

short OutputRelay::Events() const { return POLLIN; }

void OutputRelay::OnReady(short /*revents*/) { open_ = Pump(); }

bool OutputRelay::Pump() {
  char buffer[1 << 16];
  const ssize_t n = read(from_, buffer, sizeof buffer);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (n <= 0) {
    Flush();
    return false;
  }
  if (take_) {
    if (!refused_ && !take_(std::string_view(buffer, static_cast<std::size_t>(n)))) {
      refused_ = true;
      if (on_refused_) on_refused_();
    }
    return true;
  }
  if (to_ < 0) return true;
  pending_.append(buffer, static_cast<std::size_t>(n));
  const std::size_t end = pending_.rfind('\n');
  if (end != std::string::npos) {
    WriteAll(Printable(std::string_view(pending_).substr(0, end + 1), /*keep_newlines=*/true));
    pending_.erase(0, end + 1);
  }
  if (pending_.size() > 4096) Flush();  // a line without end
  return true;
}

void OutputRelay::Flush() {
  if (!pending_.empty()) WriteAll(Printable(pending_, /*keep_newlines=*/true));
  pending_.clear();
}

void OutputRelay::WriteAll(const std::string& text) const {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = write(to_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace pkunzip
