#include "session_limits.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

#include "csi.h"
#include "door_console.h"
#include "door_log.h"
#include "event_loop.h"
#include "sysop_log.h"

namespace {

constexpr std::uint64_t kMsPerMinute = 60'000;

// On the message row of the backdrop, as wide as its widest message, so that
// nothing of one is left beside it.
constexpr const char* kTimeUpNotice = "YOUR TIME IS UP - BACK TO THE BBS";
constexpr const char* kIdleNotice = "IDLE TOO LONG - BACK TO THE BBS  ";
constexpr int kNoticeRow = 23;
constexpr int kNoticeColumn = 25;

enum class Reached { kNone, kTime, kIdle };

struct LimitsState {
  bool active = false;
  std::optional<std::uint64_t> time_end_ms;
  int minutes_left = 0;
  std::optional<std::uint64_t> idle_ms;
  int idle_minutes = 0;
  std::uint64_t last_key_ms = 0;
  Reached reached = Reached::kNone;
};
LimitsState state;

std::optional<std::uint64_t> NearestEnd() {
  if (!state.active || state.reached != Reached::kNone) return std::nullopt;
  std::optional<std::uint64_t> end = state.time_end_ms;
  if (state.idle_ms) {
    const std::uint64_t idle_end = state.last_key_ms + *state.idle_ms;
    end = end ? std::min(*end, idle_end) : idle_end;
  }
  return end;
}

void Check(std::uint64_t now_ms) {
  if (!state.active || state.reached != Reached::kNone) return;
  if (state.time_end_ms && now_ms >= *state.time_end_ms) {
    state.reached = Reached::kTime;
  } else if (state.idle_ms && now_ms >= state.last_key_ms + *state.idle_ms) {
    state.reached = Reached::kIdle;
  }
}

// Wakes whatever the door waits in at the moment a limit runs out.
class LimitClock final : public platform::EventSource {
 public:
  std::optional<std::uint64_t> Deadline() const override { return NearestEnd(); }
  void OnDeadline(std::uint64_t now_ms) override { Check(now_ms); }
};
LimitClock limit_clock;

std::string Minutes(int minutes) { return std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes"); }

}  // namespace

std::optional<int> IdleMinutesFromSetting(const char* value, std::string& problem) {
  if (!value) return std::nullopt;
  const char* end = value + std::strlen(value);
  int minutes = 0;
  const auto [stop, error] = std::from_chars(value, end, minutes);
  if (error == std::errc() && stop == end && minutes > 0) return minutes;
  problem = std::string(kIdleVariable) + "=" + value + ": not a whole number of minutes above 0; no idle limit";
  return std::nullopt;
}

SessionLimits::SessionLimits(std::optional<int> minutes_left, std::optional<int> idle_minutes) {
  state = LimitsState{};
  const std::uint64_t now = platform::MonotonicMs();
  if (minutes_left) {
    state.minutes_left = std::max(*minutes_left, 0);
    state.time_end_ms = now + static_cast<std::uint64_t>(state.minutes_left) * kMsPerMinute;
  }
  if (idle_minutes) {
    state.idle_minutes = *idle_minutes;
    state.idle_ms = static_cast<std::uint64_t>(*idle_minutes) * kMsPerMinute;
  }
  state.last_key_ms = now;
  state.active = minutes_left || idle_minutes;
  if (state.active) platform::Loop().Add(&limit_clock);
}

SessionLimits::~SessionLimits() {
  platform::Loop().Remove(&limit_clock);
  state = LimitsState{};
}

void NoteKey() {
  if (state.active) state.last_key_ms = platform::MonotonicMs();
}

void EndWaitIfLimitReached() {
  if (!state.active) [[likely]] return;
  Check(platform::MonotonicMs());
  if (state.reached != Reached::kNone) throw SessionLimitReached{};
}

std::optional<int> MsUntilLimit() {
  if (!state.active) return std::nullopt;
  if (state.reached != Reached::kNone) return 0;
  const std::uint64_t end = *NearestEnd();
  const std::uint64_t now = platform::MonotonicMs();
  return end <= now ? 0 : static_cast<int>(std::min<std::uint64_t>(end - now, std::numeric_limits<int>::max()));
}

void SayLimitReached() {
  const bool time_up = state.reached == Reached::kTime;
  String255 notice = csi::Sgr({0}).View();
  notice += csi::CursorPosition(kNoticeRow, kNoticeColumn);
  notice += time_up ? kTimeUpNotice : kIdleNotice;
  if (time_up) {
    sysop_log::Write("time up: " + Minutes(state.minutes_left) + " left at the start (drop file); the session ends");
    NoteEndReason(0, "time up");
  } else {
    sysop_log::Write("idle: no key for " + Minutes(state.idle_minutes) + " (" + kIdleVariable + "); the session ends");
    NoteEndReason(0, "idle limit");
  }
  SendString(notice);
}
