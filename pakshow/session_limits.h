// The caller's time and the idle limit of a session. When either runs out,
// the door's wait for a key ends and the session ends as the caller's own Esc
// in the pack menu ends it, after a line to the caller and one in the log.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

constexpr const char* kIdleVariable = "PAKSHOW_IDLE_MINUTES";

// Thrown out of a wait for a key once a limit has run out; DoorMain takes it
// where the pack menu returns.
struct SessionLimitReached {};

// The limit of kIdleVariable's value: a whole number of minutes above 0.
// Anything else is no limit, with the reason in `problem`; unset, no limit.
std::optional<int> IdleMinutesFromSetting(const char* value, std::string& problem);

// For the life of the object, the limits of the session: `minutes_left`
// from the drop file (0 or less: none left), `idle_minutes` without a key.
// Each one not given is no limit. The event loop wakes every wait at the
// moment one runs out.
class SessionLimits {
 public:
  SessionLimits(std::optional<int> minutes_left, std::optional<int> idle_minutes);
  ~SessionLimits();
  SessionLimits(const SessionLimits&) = delete;
  SessionLimits& operator=(const SessionLimits&) = delete;
};

// A key came: the idle time starts again.
void NoteKey();
// Called by every wait for a key: throws SessionLimitReached once a limit ran out.
void EndWaitIfLimitReached();
// Milliseconds until the nearest limit runs out (0 when one has); none
// without a limit.
std::optional<int> MsUntilLimit();
// After the unwinding: the line to the caller, the one in the log, and the
// reason of the end.
void SayLimitReached();
