#pragma once

#include <string_view>

// True when the named file can be opened for reading and writing: a missing
// file, a directory and a read-only file all count as missing.
bool FileExists(std::string_view name);
