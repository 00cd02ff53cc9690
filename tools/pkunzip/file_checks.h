// Small checks on extracted files, shared by both ways of extracting.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace pkunzip {

// Reads `size` bytes from fd for their CRC-32; false if the file ends early.
bool ReadCrc(int fd, std::uint64_t size, std::uint32_t& crc);

// The permissions of a file made anew: 0666 less the umask. Every extracted
// file gets them, so that a member stored read-only can still be deleted by
// whoever empties the target.
mode_t NewFileMode();

// Every name the directory holds, of whatever kind, read once: one look a
// member would cost more. None when it cannot be read.
std::optional<std::set<std::string>> NamesInDirectory(const std::string& directory);

}  // namespace pkunzip
