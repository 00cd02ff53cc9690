// The door's entry point: its three parameters, the link, the pack list and
// the pack menu, in this order.
#pragma once

#include <cstdint>
#include <string_view>

// Eight lines, each ended by CR LF, shown when the parameters will not do.
constexpr std::string_view kUsageText =
    "\r\n"
    "\r\n"
    "YOU NEED TO PUT THE PARAMETER STRINGS LIKE THIS\r\n"
    "\r\n"
    "pakshow.exe <comport> <baudrate> <temp directory>\r\n"
    "\r\n"
    "get it right next time you fucking looser!\r\n"
    "\r\n";

// Three parameters (argc counts the program's name too); more are ignored.
// A temporary directory the door cannot use is said in the log, and the
// session goes on without extracting.
bool ParametersUsable(int argc);

// Optionally signed decimal text; anything that is not wholly such a number,
// or does not fit the type, gives 0.
std::int16_t ParameterToInt16(std::string_view text);
std::int32_t ParameterToInt32(std::string_view text);

// Runs the door for one caller; returns the exit code (0). Carrier loss ends
// it with exit code 1 through platform::Exit. The extraction directory it
// makes inside the temporary directory is gone again on every way out. When
// the caller's time or the idle limit runs out, the pack menu is left as by
// the caller's Esc.
int DoorMain(int argc, char** argv);
