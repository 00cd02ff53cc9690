// Whether a caller still takes part, told from the kernel's view of the TCP
// connection, so that doorhost never reads or writes a byte of the door's
// stream: when the caller last sent anything, and whether the door's output
// still leaves the send queue.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace doorhost {

class CallerWatch {
 public:
  // Times in milliseconds of the monotonic clock (platform::MonotonicMs);
  // limits in seconds, 0: no limit.
  CallerWatch(int connection, std::uint64_t connected_ms, int idle_limit_s, int unread_limit_s);

  // Empty while the caller is within both limits; otherwise why the caller
  // should be hung up on, e.g. "sent nothing for 900 s".
  std::string Check(std::uint64_t now_ms);

  // How often Check is due with these limits: a limit is seen at most an
  // eighth late, and at most a second late. 0 without limits.
  static int CheckIntervalMs(int idle_limit_s, int unread_limit_s);

  // True once the door's output stopped leaving: hanging up should then
  // throw away what is still queued rather than wait to deliver it.
  bool output_stuck() const { return output_stuck_; }

 private:
  int connection_;
  std::chrono::milliseconds connected_;
  std::chrono::seconds idle_limit_;
  std::chrono::seconds unread_limit_;
  // Output waiting in the send queue: acknowledged bytes when it was first
  // seen stuck, and since when.
  bool waiting_ = false;
  std::uint64_t acked_ = 0;
  std::chrono::milliseconds waiting_since_{};
  bool output_stuck_ = false;
};

}  // namespace doorhost
