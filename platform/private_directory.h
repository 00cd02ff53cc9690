// Directories only this user may enter, for files a program makes for one
// run, and their removal whole.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Makes the new directory `prefix` followed by six random characters, mode
// 0700. Its path, or empty on failure with the reason in `error` (and errno).
std::string MakePrivateDirectory(const std::string& prefix, std::string& error);

// A private directory whose owner holds an exclusive lock (flock) on the
// directory itself for as long as `lock_fd` stays open, so that another
// process can tell whether its owner still runs, however the owner ended:
// the kernel drops the lock with the owner's last descriptor. The descriptor
// is closed at exec, so no child keeps the lock. Where the file system has no
// such locks, the directory is made all the same, unlocked (lock_fd -1), and
// RemoveAbandonedDirectories cannot tell it abandoned either.
std::string MakeLockedDirectory(const std::string& prefix, int& lock_fd, std::string& error);

// Removes each directory in `parent` whose name starts with `prefix`, that
// belongs to our user and whose lock nobody holds: the directory of an owner
// that ended without removing it. A running owner's directory stays. One
// message for each directory that could not be removed whole.
std::vector<std::string> RemoveAbandonedDirectories(const std::string& parent, std::string_view prefix);

// Removes the directory and whatever is in it (read-only subdirectories
// included). Symbolic links are removed, never followed.
bool RemoveTree(const std::string& directory, std::string& error);

}  // namespace platform
