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

// Three parameters, the third a directory name the door can hold whole.
bool ParametersUsable(int argc, char** argv);

// Optionally signed decimal text; anything that is not wholly such a number,
// or does not fit the type, gives 0.
std::int16_t ParameterToInt16(std::string_view text);
std::int32_t ParameterToInt32(std::string_view text);

// Runs the door for one caller; returns the exit code (0). Carrier loss ends
// it with exit code 1 through platform::Exit. The extraction directory it
// makes inside the temporary directory is gone again on every way out.
int DoorMain(int argc, char** argv);
