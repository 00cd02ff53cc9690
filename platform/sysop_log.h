// The sysop's log: one line for each thing the sysop should know of a run,
// each with a time stamp and the node it ran on. It never goes where the
// caller or the local screen would see it (see log_destination.h).
#pragma once

#include <string>
#include <string_view>

namespace sysop_log {

// Lines go to `descriptor` from now on (-1: nowhere), each starting with the
// time stamp, the program and `node` ("COM1"). An owned descriptor is closed
// by Stop.
void Start(std::string_view program, std::string_view node, int descriptor, bool owned);

// One line; control characters of `event` are written as \xNN. Before Start
// (a program without a log of its own, such as a test door) the line goes to
// standard error as it is, without time stamp or node. A destination that
// takes no more (a full pipe) drops the line rather than hold up the program.
void Write(std::string_view event);

// Back to the state before Start.
void Stop();

// The line as Write sends it, for this time stamp text.
std::string LineFor(std::string_view stamp, std::string_view event);

}  // namespace sysop_log
