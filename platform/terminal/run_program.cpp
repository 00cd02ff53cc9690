#include "run_program.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "console.h"
#include "console_backend.h"
#include "no_terminal_backend.h"
#include "signals.h"
#include "terminal_backend.h"

namespace platform {
namespace {

// tcgetpgrp answers only for the process's own controlling terminal.
bool IsControllingTerminal(int fd) { return ::isatty(fd) && ::tcgetpgrp(fd) != -1; }

std::unique_ptr<terminal::TerminalBackend> OpenTerminal(ScreenChoice screen, WhenTooSmall when_too_small) {
  const char* term = std::getenv("TERM");
  const terminal::ColorMode mode = terminal::ColorModeFromEnvironment(std::getenv("COLORTERM"), term);
  const terminal::CursorStyles styles = terminal::CursorStylesForTerm(term);
  if (screen == ScreenChoice::kStandardIo) {
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) return nullptr;
    return terminal::TerminalBackend::Open(STDIN_FILENO, STDOUT_FILENO, mode, styles, false, when_too_small);
  }
  // A BBS that gives the door a pty usually makes it the controlling
  // terminal too: that terminal is the caller's, and the sysop's screen must
  // then be headless rather than drawn into the caller's stream.
  if (IsControllingTerminal(STDIN_FILENO) || IsControllingTerminal(STDOUT_FILENO)) return nullptr;
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  auto backend = terminal::TerminalBackend::Open(fd, fd, mode, styles, true, when_too_small);
  if (!backend) ::close(fd);
  return backend;
}

void (*g_signal_end_hook)(int) = nullptr;

}  // namespace

void SetSignalEndHook(void (*hook)(int)) { g_signal_end_hook = hook; }

int RunProgram(int argc, char** argv, ScreenChoice screen, int (*body)(int, char**), WhenTooSmall when_too_small) {
  signals::InstallProgramHandlers();
  std::unique_ptr<console::Backend> backend = OpenTerminal(screen, when_too_small);
  if (!backend) {
    const bool piped_keys = screen == ScreenChoice::kStandardIo && terminal::Readable(STDIN_FILENO);
    backend = std::make_unique<terminal::NoTerminalBackend>(piped_keys ? STDIN_FILENO : -1);
  }
  console::InstallBackend(backend.get());

  int code = 0;
  int ending_signal = 0;
  try {
    code = body(argc, argv);
  } catch (const ProgramExit& exit) {
    code = exit.code;
    ending_signal = exit.signal;
  }
  console::Flush();
  console::CurrentBackend().Restore();
  console::InstallBackend(nullptr);
  if (ending_signal == 0) ending_signal = signals::PendingTermination();
  if (ending_signal != 0) {
    if (g_signal_end_hook) g_signal_end_hook(ending_signal);
    signals::EndBySignal(ending_signal);
  }
  return code;
}

}  // namespace platform
