// The door's entry point: its three parameters, the link, the pack list and
// the pack menu, in this order.
#pragma once

#include <cstdint>
#include <string_view>

// Optionally signed decimal text; anything that is not wholly such a number,
// or does not fit the type, gives 0.
std::int16_t ParameterToInt16(std::string_view text);
std::int32_t ParameterToInt32(std::string_view text);

// Runs the door for one caller; returns the exit code (0). Carrier loss ends
// it with exit code 1 through platform::Exit.
int DoorMain(int argc, char** argv);
