#include "terminal_guard.h"

#include <signal.h>

#include <array>

namespace fossil {

namespace {

constexpr std::array<int, 4> kEndingSignals = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int kSlots = 8;

// Only plain data: the handler reads it.
struct Guarded {
  volatile sig_atomic_t descriptor = -1;
  termios mode{};
};
Guarded g_slots[kSlots];
struct sigaction g_previous[kEndingSignals.size()];
bool g_installed = false;

void OnEndingSignal(int signal_number) {
  for (Guarded& slot : g_slots) {
    if (slot.descriptor >= 0) tcsetattr(slot.descriptor, TCSANOW, &slot.mode);
  }
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    if (kEndingSignals[i] == signal_number) sigaction(signal_number, &g_previous[i], nullptr);
  }
  raise(signal_number);  // delivered to the previous action once this returns
}

void InstallOnce() {
  if (g_installed) return;
  g_installed = true;
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    sigaction(kEndingSignals[i], nullptr, &g_previous[i]);
    // A signal the door was started with ignored stays ignored.
    if (!(g_previous[i].sa_flags & SA_SIGINFO) && g_previous[i].sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    sigemptyset(&action.sa_mask);
    for (const int other : kEndingSignals) sigaddset(&action.sa_mask, other);
    sigaction(kEndingSignals[i], &action, nullptr);
  }
}

}  // namespace

int GuardTerminalMode(int descriptor, const termios& saved) {
  InstallOnce();
  for (int i = 0; i < kSlots; ++i) {
    if (g_slots[i].descriptor < 0) {
      g_slots[i].mode = saved;
      g_slots[i].descriptor = descriptor;  // last: the slot is whole once it counts
      return i;
    }
  }
  return -1;
}

void ForgetTerminalMode(int slot) {
  if (slot >= 0 && slot < kSlots) g_slots[slot].descriptor = -1;
}

}  // namespace fossil
