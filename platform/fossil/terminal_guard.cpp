#include "terminal_guard.h"

#include <signal.h>

#include "signals.h"

namespace fossil {

namespace {

constexpr int kSlots = 8;

// Only plain data: the restore step reads it from a signal handler.
struct Guarded {
  volatile sig_atomic_t descriptor = -1;
  termios mode{};
};
Guarded g_slots[kSlots];

void RestoreGuardedModes() {
  for (Guarded& slot : g_slots) {
    if (slot.descriptor >= 0) tcsetattr(slot.descriptor, TCSANOW, &slot.mode);
  }
}

}  // namespace

int GuardTerminalMode(int descriptor, const termios& saved) {
  platform::signals::SetRestoreStep(platform::signals::Step::kCallerTerminal, {RestoreGuardedModes, nullptr});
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
