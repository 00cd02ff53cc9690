// Why a file the programs need will not do, in words for the sysop.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Empty when this user can open the file for reading and writing, as the
// programs open their data files; otherwise "missing", "not a plain file" or
// "not readable and writable by uid N".
std::string ReadWriteProblem(std::string_view name);

// Empty when this user can run the file; otherwise "missing", "not a plain
// file" or "not executable by uid N".
std::string ExecuteProblem(std::string_view name);

}  // namespace platform
