// SIGTERM, SIGINT and SIGHUP end pkunzip.exe the orderly way: the handler
// only notes the signal, the extraction sees it at its next step (the wait
// for unzip, the moves), ends unzip's process group, removes the staging
// directory, and main then dies of the same signal.
#pragma once

namespace pkunzip {

// Installs the handlers; the note starts empty.
void InstallStopSignals();

// Puts back the default actions and forgets any signal noted (for tests).
void RestoreStopSignals();

// The signal that asked pkunzip.exe to stop, or 0.
int StopSignal();

// Readable once a stop signal came (-1 before InstallStopSignals), for poll().
int StopSignalDescriptor();

// Ends the process by `signal` with its default action, as if the handler
// had never been there.
[[noreturn]] void DieOfSignal(int signal);

}  // namespace pkunzip
