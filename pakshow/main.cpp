#include <cstdint>

#include "door_startup.h"
#include "fossil_driver.h"
#include "program.h"

int main(int argc, char** argv) {
  // With the caller on standard input and output, the sysop's screen is the
  // controlling terminal.
  auto screen = platform::ScreenChoice::kStandardIo;
  if (argc >= 4) {
    const auto port = static_cast<std::int16_t>(ParameterToInt16(argv[1]) - 1);
    if (fossil::CallerOnStandardIo(port)) screen = platform::ScreenChoice::kControllingTerminal;
  }
  return platform::RunProgram(argc, argv, screen, DoorMain);
}
