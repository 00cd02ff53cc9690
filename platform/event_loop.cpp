#include "event_loop.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <utility>

#include "program.h"
#include "signals.h"

namespace platform {
namespace {

// Look() reads the clock on every 128th call and looks at the descriptors at
// most once a millisecond: a file sent at tens of megabytes a second then
// costs a poll() every few dozen kilobytes, and a key, a hang-up or a signal
// is still seen within a millisecond.
constexpr std::uint64_t kLookIntervalMs = 1;

}  // namespace

std::uint64_t MonotonicMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

void EventLoop::Add(EventSource* source) {
  if (std::find(sources_.begin(), sources_.end(), source) == sources_.end()) sources_.push_back(source);
}

void EventLoop::Remove(EventSource* source) { std::erase(sources_, source); }

bool EventLoop::Registered(const EventSource* source) const {
  return std::find(sources_.begin(), sources_.end(), source) != sources_.end();
}

// An ending signal unwinds the program from where it waits, unless it is
// unwinding already (a destructor that waits for a child must not throw).
void EventLoop::EndForPendingSignal() const {
  const int pending = signals::PendingTermination();
  if (pending != 0 && std::uncaught_exceptions() == 0) throw ProgramExit{128 + pending, pending};
}

void EventLoop::LookNow() {
  EndForPendingSignal();
  looks_ = 0;
  if (in_callback_ || MonotonicMs() - last_poll_ms_ < kLookIntervalMs) return;
  Turn(std::nullopt, false);
}

void EventLoop::Poll() {
  if (!in_callback_) Turn(std::nullopt, false);
}

void EventLoop::WaitForActivity(std::optional<std::uint64_t> deadline) {
  if (!MayWait()) return;
  while (!Turn(deadline)) {
    if (deadline && MonotonicMs() >= *deadline) return;
  }
}

namespace {
// Marks a source's call as under way, for as long as it lasts (also when it throws).
class CallbackScope {
 public:
  explicit CallbackScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~CallbackScope() { flag_ = false; }
  CallbackScope(const CallbackScope&) = delete;
  CallbackScope& operator=(const CallbackScope&) = delete;

 private:
  bool& flag_;
};
}  // namespace

bool EventLoop::Turn(std::optional<std::uint64_t> deadline, bool sleep) {
  EndForPendingSignal();
  // A source may leave or join while others are called: work on a copy.
  std::vector<EventSource*>& sources = turn_sources_;
  sources.assign(sources_.begin(), sources_.end());
  const std::size_t count = sources.size();

  // Only a source still registered is called: an earlier one may have removed it.
  {
    const CallbackScope scope(in_callback_);
    for (std::size_t i = 0; i < count; ++i)
      if (Registered(sources[i])) sources[i]->Settle();
  }
  fds_.clear();
  owner_.clear();
  const int wake = signals::WakeDescriptor();
  if (wake >= 0) {
    fds_.push_back(pollfd{wake, POLLIN, 0});
    owner_.push_back(0);
  }
  std::optional<std::uint64_t> next = deadline;
  for (std::size_t i = 0; i < count; ++i) {
    const int fd = sources[i]->Descriptor();
    const short events = sources[i]->Events();
    if (fd >= 0 && events != 0) {
      owner_.push_back(i);
      fds_.push_back(pollfd{fd, events, 0});
    }
    if (const auto due = sources[i]->Deadline()) next = next ? std::min(*next, *due) : *due;
  }

  const bool noted = std::exchange(activity_noted_, false);
  int timeout = 0;
  if (sleep && !noted) {
    if (!next) {
      timeout = -1;
    } else {
      const std::uint64_t now = MonotonicMs();
      timeout = *next > now ? static_cast<int>(std::min<std::uint64_t>(*next - now, 1u << 30)) : 0;
    }
  }
  if (timeout != 0) ++sleeps_;
  const int ready = ::poll(fds_.data(), fds_.size(), timeout);
  const std::uint64_t now = MonotonicMs();
  last_poll_ms_ = now;
  bool activity = noted;
  const CallbackScope scope(in_callback_);
  if (ready > 0) {
    std::size_t first = 0;
    if (wake >= 0) {
      first = 1;
      if (fds_[0].revents != 0) {
        signals::DrainWake();
        EndForPendingSignal();
        for (std::size_t i = 0; i < count; ++i)
          if (Registered(sources[i])) sources[i]->OnWake();
        activity = true;
      }
    }
    for (std::size_t k = first; k < fds_.size(); ++k) {
      if (fds_[k].revents == 0) continue;
      EventSource* source = sources[owner_[k]];
      if (!Registered(source)) continue;
      source->OnReady(fds_[k].revents);
      activity = true;
    }
  } else if (ready < 0 && errno == EINTR) {
    EndForPendingSignal();
    activity = true;  // a signal: its wake byte is read on the next turn
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (!Registered(sources[i])) continue;
    const auto due = sources[i]->Deadline();
    if (due && *due <= now) {
      sources[i]->OnDeadline(now);
      activity = true;
    }
  }
  return activity;
}

void EventLoop::Reset() {
  looks_ = 0;
  last_poll_ms_ = 0;
  activity_noted_ = false;
  sleeps_ = 0;
}

constinit detail::ImmortalLoop detail::the_loop;

}  // namespace platform
