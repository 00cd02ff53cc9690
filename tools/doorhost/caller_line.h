// One caller's connection as the loop watches it while the door serves the
// caller: the caller's hang-up, the idle and unread limits, and the grace
// the door then gets to end by itself. The stream itself is the door's. The
// limits and the grace are looked at when the server's one timer for all
// its callers says (Check), not on a timer of each caller's own.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "caller_watch.h"
#include "event_loop.h"

namespace doorhost {

class CallerLine : public platform::EventSource {
 public:
  // A door whose caller is gone gets this long to notice and end by itself.
  static constexpr std::uint64_t kHangupGraceMs = 5000;

  // Joins the loop. `door_not_ending` is called once when the caller has
  // been gone for the grace.
  CallerLine(int connection, std::string peer, std::string directory, int number, int idle_limit_s,
             int unread_limit_s, std::function<void()> door_not_ending);
  // Leaves the loop and closes the connection: the caller is hung up on.
  ~CallerLine() override;
  CallerLine(const CallerLine&) = delete;
  CallerLine& operator=(const CallerLine&) = delete;

  int number() const { return number_; }
  const std::string& peer() const { return peer_; }            // "127.0.0.1:40312"
  const std::string& directory() const { return directory_; }  // the door's temporary directory

  // Watched for a hang-up only while the caller is there.
  int Descriptor() const override { return gone_since_ms_ ? -1 : connection_; }
  short Events() const override;
  void OnReady(short revents) override;
  // The limits (while the caller is there), or the end of the grace.
  void Check(std::uint64_t now_ms);
  // When the grace of a caller who is gone ends; none while the caller is
  // there or once the door was told.
  std::optional<std::uint64_t> GraceEnd() const;

 private:
  void HangUp(const std::string& reason, std::uint64_t now_ms);

  int connection_;
  std::string peer_;
  std::string directory_;
  int number_;
  CallerWatch watch_;
  std::optional<std::uint64_t> gone_since_ms_;  // hung up, or hung up on
  std::function<void()> door_not_ending_;  // emptied once called
};

}  // namespace doorhost
