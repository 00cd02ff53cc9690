// What unzip left in the private staging directory, and moving the good part
// of it into the target under DOS names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "messages.h"

namespace pkunzip {

struct StagedFile {
  std::string path;       // relative to the staging directory, '/'-separated
  std::uint64_t size = 0;
  std::uint32_t crc = 0;  // CRC-32 of the contents, when asked for
  bool second_run = false;  // in the second run's staging directory
};

// Every regular file below `staging`, in the byte order of their paths.
// Nothing is followed: a symbolic link, a device or a pipe is left where it
// is, and a directory reached through a link is never entered. With
// `checksum` each file is read once, through a descriptor opened without
// following links, for its CRC. Each file gets the permissions of a file made
// anew (0666 less the umask), so that a member stored read-only can still be
// deleted by whoever empties the target.
std::vector<StagedFile> CollectStagedFiles(const std::string& staging, bool checksum);

// Reads the file's CRC-32 (for one collected without), through a descriptor
// opened without following links; false when it is no longer that file.
bool ChecksumStagedFile(const std::string& staging, StagedFile& file);

// The last component of a '/'-separated path.
std::string FileNamePart(const std::string& path);

struct MoveReport {
  int moved = 0;
  int failed = 0;  // not overwritten, or the rename failed; each with a message
};

// Moves staging/<file.path> to target/<dos_name> for each pair. Without
// `overwrite` a name already in the target is left alone. A stop signal ends
// the moves; what was moved stays.
MoveReport MoveIntoTarget(const std::string& staging, const std::string& target,
                          const std::vector<StagedFile>& files, const std::vector<std::string>& dos_names,
                          bool overwrite, Messages& messages);

}  // namespace pkunzip
