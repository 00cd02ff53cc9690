// Replacing a whole file so that a failure never leaves it broken.
#pragma once

#include <functional>
#include <string_view>

#include "dos_file.h"

namespace dos {

// Replaces the file `name` with what `write_content` writes into the open
// File it is given (0 or a DOS error number). The content goes first to a
// new file beside the old one (one without a name where the file system
// allows, so a program that dies half-way leaves nothing behind), which takes
// the old file's owner and permissions, reaches the disk and is renamed over
// the old one in one step. Where no file may be made beside it (a directory
// this user may not write) but the file itself may be written, it is written
// in place instead: truncated, written, flushed to the disk. A file that
// cannot be opened for writing (read-only, a directory) is never replaced:
// access denied. Behind a symbolic link the file it names is replaced.
// Returns 0 or the DOS error number.
int ReplaceFile(std::string_view name, const std::function<int(File&)>& write_content);

}  // namespace dos
