// The temporary directory each caller's door gets.
#pragma once

#include <string>

namespace doorhost {

// A new directory only this user can enter, under $TMPDIR or /tmp. Empty on
// failure, with the reason in `error`.
std::string MakePrivateDirectory(std::string& error);

// Removes the directory and whatever the door left in it (read-only
// subdirectories included). Symbolic links are removed, never followed.
bool RemoveTree(const std::string& directory, std::string& error);

}  // namespace doorhost
