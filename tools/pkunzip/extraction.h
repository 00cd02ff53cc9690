// The two ways pkunzip.exe extracts the selected members, once the command
// line, the archive and its directory have been checked.
//
// Straight into the target, when every selected member already has its DOS
// name (upper case, 8.3, no folder, unique) and no file of that name is in
// the target yet: the common case of a pack from the time, which the door
// opens into the directory it has just emptied. unzip is then given the
// user's specs, which take exactly those members.
//
// Through a private staging directory inside the target otherwise: unzip
// extracts there with folders; only the regular files are then moved into the
// target under DOS names.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "command_line.h"
#include "run_limits.h"
#include "unzip_command.h"
#include "zip_directory.h"

namespace pkunzip {

struct Extraction {
  const Command& command;
  std::string archive;  // the name to give unzip
  int archive_fd;       // open on the archive; handed to unzip when `archive` is "/dev/fd/3"
  const std::vector<ZipMember>& members;
  std::vector<const ZipMember*> selected;  // within the limits
  std::ostream& messages;
  Limits limits{};
  std::size_t not_taken = 0;  // selected members a limit left out before unzip ran
  LimitReached limit = LimitReached::kNone;  // the limit that stopped the run, if one did
  std::uint64_t bytes_left = limits.max_bytes;
};

// The selected members, when all of them can go straight into the target.
std::optional<std::vector<const ZipMember*>> DirectMembers(const Extraction& extraction);

// Each returns the exit code: kOk, kWarning (each problem with its message)
// or a failure of its own.
int ExtractDirectly(Extraction& extraction, const std::vector<const ZipMember*>& direct);
int ExtractThroughStaging(Extraction& extraction);

}  // namespace pkunzip
