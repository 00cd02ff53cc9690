#include "child_process.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "console.h"
#include "console_backend.h"
#include "event_loop.h"
#include "spawn_process.h"
#include "child_output_pipe.h"
#include "supervised_child.h"

namespace platform {
namespace {

// The terminal the program runs on as its controlling terminal, in the
// foreground: a shell child gets its foreground for the time it runs.
int ForegroundTerminal() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO}) {
    if (::isatty(fd) && ::tcgetpgrp(fd) == ::getpgrp()) return fd;
  }
  return -1;
}

// Takes the terminal's foreground back once the shell's group is done; the
// program is in the background until then, so SIGTTOU must not stop it.
void TakeForegroundBack(int terminal) {
  if (terminal < 0) return;
  sigset_t ttou, previous;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  ::sigprocmask(SIG_BLOCK, &ttou, &previous);
  ::tcsetpgrp(terminal, ::getpgrp());
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace

int RunShellChild(const char* program) {
  console::Flush();
  console::Backend& backend = console::CurrentBackend();
  backend.ReleaseTerminal();
  int code = -1;
  const int terminal = ForegroundTerminal();
  {
    SupervisedChild child;
    SpawnRequest request;
    request.argv = {program};
    request.foreground_terminal = terminal;
    request.default_even_if_ignored = {SIGINT, SIGQUIT};
    if (child.Start(std::move(request))) {
      child.WaitForEnd();
      code = child.ExitCode();
    }
  }
  TakeForegroundBack(terminal);
  backend.ReclaimTerminal();
  return code;
}

ChildOutcome RunChildShowingOutput(const char* program, const std::vector<std::string>& args,
                                   bool (*caller_hung_up)(), ChildReport* report) {
  console::Flush();
  std::string text;
  ChildOutputPipe output([&text, report](std::string_view chunk) {
    if (report) {
      report->lines += static_cast<std::size_t>(std::count(chunk.begin(), chunk.end(), '\n'));
      const std::size_t room = ChildReport::kKeptBytes - std::min(report->output.size(), ChildReport::kKeptBytes);
      report->output.append(chunk.substr(0, room));
    }
    text.clear();
    for (const char c : chunk) {
      if (c == '\n') text += '\r';
      text += c;
    }
    console::Write(text);
  });
  if (!output.Make()) return ChildOutcome::kNotStarted;
  SpawnRequest request;
  request.argv = {program};
  request.argv.insert(request.argv.end(), args.begin(), args.end());
  request.input = kNullDevice;
  request.output = output.WriteEnd();
  request.error = output.WriteEnd();
  request.default_even_if_ignored = {SIGINT, SIGQUIT};
  SupervisedChild child;
  const bool started = child.Start(std::move(request));
  output.CloseWriteEnd();
  if (!started) return ChildOutcome::kNotStarted;
  Loop().WaitUntil([&] { return (child.Reaped() && !output.Open()) || (caller_hung_up && caller_hung_up()); });
  if (!child.Reaped() || output.Open()) return ChildOutcome::kCallerHungUp;  // the child is ended on the way out
  if (report) report->exit_code = child.ExitCode();
  return ChildOutcome::kEnded;
}

}  // namespace platform
