#include "caller_watch.h"

#include <linux/sockios.h>
#include <netinet/in.h>
#include <linux/tcp.h>  // the tcp_info with tcpi_bytes_acked
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>

namespace doorhost {

CallerWatch::CallerWatch(int connection, std::uint64_t connected_ms, int idle_limit_s, int unread_limit_s)
    : connection_(connection), connected_(connected_ms), idle_limit_(idle_limit_s), unread_limit_(unread_limit_s) {}

int CallerWatch::CheckIntervalMs(int idle_limit_s, int unread_limit_s) {
  int interval = 0;
  for (const int limit_s : {idle_limit_s, unread_limit_s}) {
    if (limit_s <= 0) continue;
    const int due = static_cast<int>(std::clamp<std::int64_t>(std::int64_t{limit_s} * 125, 20, 1000));
    interval = interval == 0 ? due : std::min(interval, due);
  }
  return interval;
}

std::string CallerWatch::Check(std::uint64_t now_ms) {
  const std::chrono::milliseconds now(now_ms);
  tcp_info info{};
  socklen_t length = sizeof info;
  if (getsockopt(connection_, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return {};

  if (idle_limit_.count() > 0) {
    const auto since_data = std::chrono::milliseconds(info.tcpi_last_data_recv);
    const auto idle = std::min<std::chrono::milliseconds>(since_data, now - connected_);
    if (idle >= idle_limit_) return "sent nothing for " + std::to_string(idle_limit_.count()) + " s";
  }

  if (unread_limit_.count() > 0) {
    int queued = 0;  // sent but not yet acknowledged, and not yet sent
    if (ioctl(connection_, SIOCOUTQ, &queued) != 0 || queued == 0) {
      waiting_ = false;
      return {};
    }
    if (!waiting_ || info.tcpi_bytes_acked != acked_) {
      waiting_ = true;
      acked_ = info.tcpi_bytes_acked;
      waiting_since_ = now;
      return {};
    }
    if (now - waiting_since_ >= unread_limit_) {
      output_stuck_ = true;
      return "took none of the door's output for " + std::to_string(unread_limit_.count()) + " s";
    }
  }
  return {};
}

}  // namespace doorhost
