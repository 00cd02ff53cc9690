// The sysop's log: one line for each thing the sysop should know of a run,
// each with a time stamp and the session it belongs to. It never goes where
// the caller or the local screen would see it (see log_destination.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sysop_log {

// Lines go to `descriptor` from now on (-1: nowhere), each starting with the
// time stamp, the program and `session` ("node 2 pid 4242"), so that the
// lines of several sessions in one log can be told apart. An owned
// descriptor is closed by Stop.
void Start(std::string_view program, std::string_view session, int descriptor, bool owned);

// One line; control characters of `event` are written as \xNN. Before Start
// (a program without a log of its own, such as a test door) the line goes to
// standard error as it is, without time stamp or node. A destination that
// takes no more (a full pipe) drops the line rather than hold up the program.
void Write(std::string_view event);

// From now on each line written is also kept, whole, the first
// kMostKeptLines of them, until TakeKept: a program whose log goes nowhere
// can say its start-up problems elsewhere once it may (standard error, once
// the terminal is restored).
constexpr std::size_t kMostKeptLines = 32;
void KeepLines();
// The lines kept since KeepLines; keeping stops.
std::vector<std::string> TakeKept();
// Kept lines, as they are, onto `descriptor`, as Write writes (never waiting,
// never dying of SIGPIPE).
void WriteKept(int descriptor, const std::vector<std::string>& lines);

// Back to the state before Start.
void Stop();

// The line as Write sends it, for this time stamp text.
std::string LineFor(std::string_view stamp, std::string_view event);

}  // namespace sysop_log
