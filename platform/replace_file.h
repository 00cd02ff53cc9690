// Replacing a whole file so that a failure never leaves it broken.
#pragma once

#include <string_view>

namespace dos {

// Replaces the file `name` with `content`. The content goes first to a new
// file beside the old one (one without a name where the file system allows,
// so a program that dies half-way leaves nothing behind; else one named
// `name`.new<pid>-...), which takes the old file's owner and permissions,
// reaches the disk and is renamed over the old one in one step.
// Where no file may be made beside it (a directory this user may not write)
// but the file itself may be written, it is written in place instead, never
// worse than the old content: room for the new content is reserved first (no
// room: the old content stays, disk write error); then a helper process that
// takes no signal and leads a session of its own writes the new content with
// one write from the start, zero bytes over whatever of the old content lies
// behind it, shortens the file and flushes it, while the file is locked
// (flock). A kill of this program (or of its process group) at any moment
// leaves the old content or the new; a write that fails half-way puts the old
// bytes back.
// A file that cannot be opened for writing (read-only, a directory) is never
// replaced: access denied. Behind a symbolic link the file it names is
// replaced. Returns 0 or the DOS error number.
int ReplaceFile(std::string_view name, std::string_view content);

// Removes the named new files that a ReplaceFile of `name` killed before its
// rename left beside the file: `name`.new<pid>-... of a process <pid> that no
// longer runs. Anything that cannot be removed stays, unreported.
void RemoveLeftovers(std::string_view name);

}  // namespace dos
