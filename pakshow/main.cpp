#include <cstdint>
#include <cstdio>

#include "door_console.h"
#include "door_log.h"
#include "door_startup.h"
#include "fossil_driver.h"
#include "run_program.h"

int main(int argc, char** argv) {
  // With the caller on standard input and output, the sysop's screen is the
  // controlling terminal, and nothing meant for the sysop may reach the caller.
  bool caller_on_stdio = false;
  if (argc >= 2) caller_on_stdio = fossil::CallerOnStandardIo(FossilPort(ParameterToInt16(argv[1])));
  if (!ParametersUsable(argc) && !caller_on_stdio) {
    // Text at the cursor and nothing more: the terminal is not taken over
    // for it, so whatever the screen showed stays above it.
    std::fwrite(kUsageText.data(), 1, kUsageText.size(), stdout);
    return 0;
  }
  const auto screen = caller_on_stdio ? platform::ScreenChoice::kControllingTerminal : platform::ScreenChoice::kStandardIo;
  const bool session = ParametersUsable(argc);
  if (session) StartDoorLog(argc, argv, screen);
  if (session) platform::SetSignalEndHook(LogDoorEndBySignal);
  // The door serves its caller whatever the size of the sysop's window.
  const int code = platform::RunProgram(argc, argv, screen, DoorMain, platform::WhenTooSmall::kGoOn);
  if (session) LogDoorEnd(code, ExitReason(code));
  return code;
}
