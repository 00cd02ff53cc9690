#include "stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace pkunzip {
namespace {

// The module's whole state; InstallStopSignals sets it afresh.
volatile sig_atomic_t stop_signal = 0;
int wake_read = -1;
int wake_write = -1;

void NoteStop(int signal) {
  if (stop_signal == 0) stop_signal = signal;
  const char byte = 1;
  const int saved = errno;
  ssize_t ignored = write(wake_write, &byte, 1);
  (void)ignored;
  errno = saved;
}

}  // namespace

void InstallStopSignals() {
  stop_signal = 0;
  if (wake_read < 0) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    wake_read = fds[0];
    wake_write = fds[1];
  }
  struct sigaction action{};
  action.sa_handler = NoteStop;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}

void RestoreStopSignals() {
  struct sigaction action{};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
  char drain[64];
  while (wake_read >= 0 && read(wake_read, drain, sizeof drain) > 0) {
  }
  stop_signal = 0;
}

int StopSignal() { return stop_signal; }

int StopSignalDescriptor() { return wake_read; }

void DieOfSignal(int signal) {
  struct sigaction action{};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
  _exit(128 + signal);
}

}  // namespace pkunzip
