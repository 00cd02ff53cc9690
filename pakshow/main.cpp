#include <cstdint>
#include <cstdio>

#include "door_startup.h"
#include "fossil_driver.h"
#include "program.h"

int main(int argc, char** argv) {
  if (!ParametersUsable(argc, argv)) {
    // Text at the cursor and nothing more: the terminal is not taken over
    // for it, so whatever the screen showed stays above it.
    std::fwrite(kUsageText.data(), 1, kUsageText.size(), stdout);
    return 0;
  }
  // With the caller on standard input and output, the sysop's screen is the
  // controlling terminal.
  auto screen = platform::ScreenChoice::kStandardIo;
  const auto port = static_cast<std::int16_t>(ParameterToInt16(argv[1]) - 1);
  if (fossil::CallerOnStandardIo(port)) screen = platform::ScreenChoice::kControllingTerminal;
  return platform::RunProgram(argc, argv, screen, DoorMain);
}
