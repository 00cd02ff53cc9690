// Directories only this user may enter, for files a program makes for one
// run, and their removal whole.
#pragma once

#include <string>

namespace platform {

// Makes the new directory `prefix` followed by six random characters, mode
// 0700. Its path, or empty on failure with the reason in `error` (and errno).
std::string MakePrivateDirectory(const std::string& prefix, std::string& error);

// Removes the directory and whatever is in it (read-only subdirectories
// included). Symbolic links are removed, never followed.
bool RemoveTree(const std::string& directory, std::string& error);

}  // namespace platform
