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

// One turn in its phases: the sources settle, the loop gathers what to watch
// and the nearest deadline, sleeps in poll() at most until then, and hands
// what woke it to its sources: the wake pipe first, then the descriptors,
// then the deadlines that came.
bool EventLoop::Turn(std::optional<std::uint64_t> deadline, bool sleep) {
  EndForPendingSignal();
  SettleSources();
  const std::optional<std::uint64_t> next = GatherWatches(deadline);
  const bool noted = std::exchange(activity_noted_, false);
  const int timeout = sleep && !noted ? TimeoutUntil(next) : 0;
  if (timeout != 0) ++sleeps_;
  const int ready = ::poll(fds_.data(), fds_.size(), timeout);
  const bool interrupted = ready < 0 && errno == EINTR;
  const std::uint64_t now = MonotonicMs();
  last_poll_ms_ = now;
  const CallbackScope scope(in_callback_);
  bool activity = noted;
  if (ready > 0) {
    activity = HandReadiness() || activity;
  } else if (interrupted) {
    EndForPendingSignal();
    activity = true;  // a signal: its wake byte is read on the next turn
  }
  return HandDeadlines(now) || activity;
}

// Only a source still registered is called: an earlier one may have removed it.
void EventLoop::SettleSources() {
  // A source may leave or join while others are called: work on a copy.
  turn_sources_.assign(sources_.begin(), sources_.end());
  const CallbackScope scope(in_callback_);
  for (EventSource* source : turn_sources_)
    if (Registered(source)) source->Settle();
}

// The sources as they are after settling (one may have brought in another,
// or ended one), each descriptor to watch, and the nearest deadline.
std::optional<std::uint64_t> EventLoop::GatherWatches(std::optional<std::uint64_t> deadline) {
  turn_sources_.assign(sources_.begin(), sources_.end());
  fds_.clear();
  owner_.clear();
  if (const int wake = signals::WakeDescriptor(); wake >= 0) {
    fds_.push_back(pollfd{wake, POLLIN, 0});
    owner_.push_back(kWakeOwner);
  }
  std::optional<std::uint64_t> next = deadline;
  for (std::size_t i = 0; i < turn_sources_.size(); ++i) {
    EventSource* source = turn_sources_[i];
    const int fd = source->Descriptor();
    const short events = source->Events();
    if (fd >= 0 && events != 0) {
      owner_.push_back(i);
      fds_.push_back(pollfd{fd, events, 0});
    }
    if (const auto due = source->Deadline()) next = next ? std::min(*next, *due) : *due;
  }
  return next;
}

// poll()'s timeout for the nearest deadline: -1 without one, 0 once it passed.
int EventLoop::TimeoutUntil(std::optional<std::uint64_t> next) {
  if (!next) return -1;
  const std::uint64_t now = MonotonicMs();
  return *next > now ? static_cast<int>(std::min<std::uint64_t>(*next - now, 1u << 30)) : 0;
}

// Returns whether anything was handed on.
bool EventLoop::HandReadiness() {
  bool activity = false;
  for (std::size_t k = 0; k < fds_.size(); ++k) {
    if (fds_[k].revents == 0) continue;
    if (owner_[k] == kWakeOwner) {
      signals::DrainWake();
      EndForPendingSignal();
      for (EventSource* source : turn_sources_)
        if (Registered(source)) source->OnWake();
    } else {
      EventSource* source = turn_sources_[owner_[k]];
      if (!Registered(source)) continue;
      source->OnReady(fds_[k].revents);
    }
    activity = true;
  }
  return activity;
}

bool EventLoop::HandDeadlines(std::uint64_t now) {
  bool activity = false;
  for (EventSource* source : turn_sources_) {
    if (!Registered(source)) continue;
    const auto due = source->Deadline();
    if (due && *due <= now) {
      source->OnDeadline(now);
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
