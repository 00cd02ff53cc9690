// The one owner of the signal handlers. A program installs them once; the
// layers that must undo something on the way out (the local terminal's
// settings, the caller's terminal, the children) register a restore step
// here instead of a handler of their own, and the steps run in that order on
// every way out. No layer ever puts back a handler another one installed.
//
// SIGTERM, SIGHUP, SIGINT and SIGQUIT end the program at its next wait or
// look (the event loop throws platform::ProgramExit), so it unwinds and
// cleans up as on any other end; a second one ends it at once. Faults and
// SIGPIPE run the restore steps at once and then take their course.
#pragma once

#include <initializer_list>

namespace platform::signals {

enum class Step {
  kLocalTerminal,   // the sysop's or user's terminal: its settings and cursor
  kCallerTerminal,  // the caller's terminal, when the caller is on one
  kChildren,        // the process groups of children still running
  kCount,
};

// Both async-signal-safe. `restore` runs on every way out and before the
// program stops (SIGTSTP); `resume` (may be null) after it continues.
struct RestoreStep {
  void (*restore)() = nullptr;
  void (*resume)() = nullptr;
};
void SetRestoreStep(Step step, RestoreStep functions);
void ClearRestoreStep(Step step);
void RunRestoreSteps();

// The handlers of a program: ending signals, faults, SIGTSTP and SIGCONT.
// A signal the program was started with ignored stays ignored, but for the
// ending signals in `ending_even_if_ignored` (a tool that must end its
// children in order whatever it was started with).
void InstallProgramHandlers(std::initializer_list<int> ending_even_if_ignored = {});
// SIGCHLD only wakes the loop (a child's end is looked for at once).
void WatchChildren();
// SIGWINCH marks the window as changed and wakes the loop.
void WatchWindow();

// The ending signal that came and is not yet acted on, or 0.
int PendingTermination();
// Takes the ending signal that came (returned, or 0) for a program that ends
// in order by itself (a server ending its children first): its waits go on,
// and a further ending signal is noted anew rather than ending it at once.
int TakeTermination();
// Each true once after the event.
bool TakeWindowChanged();

// The wake pipe: readable after a signal. Wake is async-signal-safe.
int WakeDescriptor();
void Wake();
void DrainWake();

// After the program unwound for an ending signal: the restore steps, then
// the signal's default action.
[[noreturn]] void EndBySignal(int signal_number);

// Everything back as before InstallProgramHandlers (tests).
void Reset();

}  // namespace platform::signals
