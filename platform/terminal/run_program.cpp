#include "program.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "console.h"
#include "console_backend.h"
#include "headless_backend.h"
#include "standard_input_keys.h"
#include "terminal_backend.h"

namespace platform {
namespace {

// tcgetpgrp answers only for the process's own controlling terminal.
bool IsControllingTerminal(int fd) { return ::isatty(fd) && ::tcgetpgrp(fd) != -1; }

std::unique_ptr<terminal::TerminalBackend> OpenTerminal(ScreenChoice screen) {
  const char* term = std::getenv("TERM");
  const terminal::ColorMode mode = terminal::ColorModeFromEnvironment(std::getenv("COLORTERM"), term);
  const terminal::CursorStyles styles = terminal::CursorStylesForTerm(term);
  if (screen == ScreenChoice::kStandardIo) {
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) return nullptr;
    return terminal::TerminalBackend::Open(STDIN_FILENO, STDOUT_FILENO, mode, styles, false);
  }
  // A BBS that gives the door a pty usually makes it the controlling
  // terminal too: that terminal is the caller's, and the sysop's screen must
  // then be headless rather than drawn into the caller's stream.
  if (IsControllingTerminal(STDIN_FILENO) || IsControllingTerminal(STDOUT_FILENO)) return nullptr;
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  auto backend = terminal::TerminalBackend::Open(fd, fd, mode, styles, true);
  if (!backend) ::close(fd);
  return backend;
}

}  // namespace

int RunProgram(int argc, char** argv, ScreenChoice screen, int (*body)(int, char**)) {
  std::unique_ptr<terminal::TerminalBackend> terminal_backend = OpenTerminal(screen);
  std::unique_ptr<terminal::StandardInputKeys> piped_keys;
  console::Headless().SetWhenKeysRunDry(console::HeadlessBackend::WhenKeysRunDry::kBreak);
  if (terminal_backend) {
    console::InstallBackend(terminal_backend.get());
  } else if (screen == ScreenChoice::kStandardIo && terminal::Readable(STDIN_FILENO)) {
    piped_keys = std::make_unique<terminal::StandardInputKeys>(STDIN_FILENO);
    console::InstallBackend(piped_keys.get());
  } else {
    console::InstallBackend(nullptr);
  }

  int code = 0;
  try {
    code = body(argc, argv);
  } catch (const ProgramExit& exit) {
    code = exit.code;
  }
  console::Flush();
  console::CurrentBackend().Restore();
  console::InstallBackend(nullptr);
  return code;
}

}  // namespace platform
