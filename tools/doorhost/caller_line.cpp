#include "caller_line.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

namespace doorhost {

CallerLine::CallerLine(int connection, std::string peer, std::string directory, int number, int idle_limit_s,
                       int unread_limit_s, std::function<void()> door_not_ending)
    : connection_(connection),
      peer_(std::move(peer)),
      directory_(std::move(directory)),
      number_(number),
      watch_(connection, platform::MonotonicMs(), idle_limit_s, unread_limit_s),
      door_not_ending_(std::move(door_not_ending)) {
  platform::Loop().Add(this);
}

CallerLine::~CallerLine() {
  platform::Loop().Remove(this);
  close(connection_);
}

short CallerLine::Events() const { return POLLRDHUP; }

void CallerLine::OnReady(short revents) {
  if ((revents & (POLLRDHUP | POLLHUP | POLLERR)) && !gone_since_ms_) gone_since_ms_ = platform::MonotonicMs();
}

std::optional<std::uint64_t> CallerLine::GraceEnd() const {
  if (!gone_since_ms_ || !door_not_ending_) return std::nullopt;
  return *gone_since_ms_ + kHangupGraceMs;
}

void CallerLine::Check(std::uint64_t now_ms) {
  if (!gone_since_ms_) {
    const std::string reason = watch_.Check(now_ms);
    if (!reason.empty()) HangUp(reason, now_ms);
  } else if (door_not_ending_ && now_ms >= *gone_since_ms_ + kHangupGraceMs) {
    std::exchange(door_not_ending_, nullptr)();
  }
}

void CallerLine::HangUp(const std::string& reason, std::uint64_t now_ms) {
  std::fprintf(stderr, "doorhost: caller %d from %s hung up on: %s\n", number_, peer_.c_str(), reason.c_str());
  if (watch_.output_stuck()) {
    // The last close then resets the connection instead of keeping the
    // unread output queued for a caller who will never take it.
    const linger reset{1, 0};
    setsockopt(connection_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  }
  // The door sees its carrier drop and ends as on any hang-up.
  shutdown(connection_, SHUT_RDWR);
  gone_since_ms_ = now_ms;
}

}  // namespace doorhost
