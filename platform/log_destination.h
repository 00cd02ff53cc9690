// Where the sysop log may go: never onto the caller's line or the terminal
// the local screen is drawn on, whatever the sysop or the BBS set up.
#pragma once

#include <string>
#include <vector>

#include "program.h"

namespace sysop_log {

// The files the log must keep out of.
struct KeepOut {
  std::vector<int> caller_descriptors;  // the caller's connection
  std::string caller_device;            // the caller's serial line, or empty
  platform::ScreenChoice screen = platform::ScreenChoice::kStandardIo;
};

struct Destination {
  int descriptor = -1;  // -1: nowhere
  bool owned = false;   // opened here; the log closes it
  std::string problem;  // why the named file is not used, for the sysop
};

// The file `path` names (appended to, made when missing) when it is given
// and may be used; otherwise standard error when it is outside `keep_out`;
// otherwise nowhere. Opening never waits (a FIFO without a reader is refused).
Destination ChooseDestination(const char* path, const KeepOut& keep_out);

// True when `fd` is open and none of the files in `keep_out`.
bool OutsideKeepOut(int fd, const KeepOut& keep_out);
// True when `fd` is open and not the caller's connection: once the local
// screen has given the terminal back, that is all that is left to keep out of.
bool OutsideCallersLine(int fd, const KeepOut& keep_out);

}  // namespace sysop_log
