// The one wait of every program. Whatever a program waits for (a key, a
// delay, the caller's next byte, room to send, a child's end) it waits for
// here: one poll() over every descriptor that matters at once (the caller's
// link, the local keyboard, a child's output, the wake pipe of the signal
// handlers) and the nearest deadline any of them needs. What wakes the loop
// is handed to its source; no layer sleeps on its own descriptor while
// another one has work, and nothing wakes the program that it did not ask for.
#pragma once

#include <poll.h>

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

// Milliseconds on the monotonic clock.
std::uint64_t MonotonicMs();

// Something the loop watches while any wait runs.
class EventSource {
 public:
  virtual ~EventSource() = default;
  // The descriptor to watch and for what; -1 or no events: nothing now.
  virtual int Descriptor() const { return -1; }
  virtual short Events() const { return 0; }
  virtual void OnReady(short /*revents*/) {}
  // The next moment the source must be called at, if there is one.
  virtual std::optional<std::uint64_t> Deadline() const { return std::nullopt; }
  virtual void OnDeadline(std::uint64_t /*now_ms*/) {}
  // On every turn, before the loop looks: what is held back goes out now
  // (bytes buffered for the caller, a frame that is due).
  virtual void Settle() {}
  // A signal woke the loop (a child ended, the window changed, a resume).
  virtual void OnWake() {}
};

class EventLoop {
 public:
  // Watches as many sources as are added (a server's listener and every
  // caller it takes): the loop's own lists grow with them.
  void Add(EventSource* source);
  void Remove(EventSource* source);

  // Cheap enough for every byte a program sends or shows: now and then (at
  // most every millisecond, the clock read only every 128th call) it looks at
  // everything without sleeping. An ending signal ends the program here.
  // From inside a source's call the turn under way is the look.
  void Look() {
    if (++looks_ >= kLooksPerClockRead) [[unlikely]] LookNow();
  }
  // Looks at everything now, without sleeping.
  void Poll();
  // Sleeps until some source had something or `deadline` (monotonic ms) passed.
  void WaitForActivity(std::optional<std::uint64_t> deadline = std::nullopt);
  // Runs until `done()` holds or `deadline` passed; returns done(). What a
  // wait is for (the caller's byte, a hang-up, a child's end) is the
  // caller's to say in `done`: the loop only turns.
  template <typename Done>
  bool WaitUntil(Done done, std::optional<std::uint64_t> deadline = std::nullopt) {
    if (!MayWait()) return done();
    while (!done()) {
      if (deadline && MonotonicMs() >= *deadline) return done();
      Turn(deadline);
    }
    return true;
  }
  void SleepUntil(std::uint64_t deadline) {
    WaitUntil([] { return false; }, deadline);
  }

  // Something happened outside a descriptor's readiness (a hang-up found by
  // a write while settling): the turn under way does not sleep, and counts.
  void NoteActivity() { activity_noted_ = true; }

  // Whether a source's call (OnReady, OnDeadline, Settle, OnWake) is under
  // way: no wait may begin then.
  bool InCallback() const { return in_callback_; }

  // How often the loop went to sleep in poll() (for tests and benchmarks).
  std::uint64_t Sleeps() const { return sleeps_; }

  // Back to the start: counters at 0. The sources stay: each one leaves the
  // loop itself when it goes. For the loop's own tests.
  void Reset();

 private:
  static constexpr std::uint32_t kLooksPerClockRead = 128;
  [[gnu::noinline, gnu::cold]] void LookNow();
  // A wait entered from a source's call would turn the loop inside its own
  // turn: refused. Debug builds stop at the assertion; release builds return
  // from the wait at once, as at its deadline.
  bool MayWait() const {
    assert(!in_callback_ && "a wait entered from inside a source's call");
    return !in_callback_;
  }
  // One poll() over every source; returns whether anything came.
  bool Turn(std::optional<std::uint64_t> deadline, bool sleep = true);
  // Turn's phases, in order.
  void SettleSources();
  std::optional<std::uint64_t> GatherWatches(std::optional<std::uint64_t> deadline);
  static int TimeoutUntil(std::optional<std::uint64_t> next);
  bool HandReadiness();
  bool HandDeadlines(std::uint64_t now);
  void EndForPendingSignal() const;
  bool Registered(const EventSource* source) const;

  std::vector<EventSource*> sources_;
  // Scratch of Turn, kept to avoid allocating on every turn.
  std::vector<EventSource*> turn_sources_;
  std::vector<pollfd> fds_;
  // For each of fds_, its source's place in turn_sources_, or the wake pipe.
  static constexpr std::size_t kWakeOwner = static_cast<std::size_t>(-1);
  std::vector<std::size_t> owner_;
  std::uint32_t looks_ = 0;
  std::uint64_t last_poll_ms_ = 0;
  bool activity_noted_ = false;
  bool in_callback_ = false;
  std::uint64_t sleeps_ = 0;
};

namespace detail {
// Never destroyed: sources that live in other static objects (the door's
// FOSSIL driver) leave it on their way out, whatever the order of
// destruction. Made at compile time, so no call pays for a first-use check;
// reached inline, since the door asks for it a few times a byte.
union ImmortalLoop {
  constexpr ImmortalLoop() : loop() {}
  ~ImmortalLoop() {}
  EventLoop loop;
};
extern ImmortalLoop the_loop;
}  // namespace detail

inline EventLoop& Loop() { return detail::the_loop.loop; }

}  // namespace platform
