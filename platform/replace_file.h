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
// room: the old content stays, disk write error), the new content goes in
// with one write from the start, zero bytes over whatever of the old content
// lies behind it, and only then is the file shortened and flushed to the
// disk. A program killed before the shortening leaves the new content
// followed by those zero bytes; a write that fails half-way puts the old
// bytes back. (The one write itself is not proof against a kill: the kernel
// copies it a page at a time.)
// A file that cannot be opened for writing (read-only, a directory) is never
// replaced: access denied. Behind a symbolic link the file it names is
// replaced. Returns 0 or the DOS error number.
int ReplaceFile(std::string_view name, std::string_view content);

// Removes the named new files that a ReplaceFile of `name` killed before its
// rename left beside the file: `name`.new<pid>-... of a process <pid> that no
// longer runs. Anything that cannot be removed stays, unreported.
void RemoveLeftovers(std::string_view name);

}  // namespace dos
