// The three ways pkunzip.exe extracts the selected members, once the command
// line, the archive and its directory have been checked.
//
// Straight into the target, when every selected member already has its DOS
// name (upper case, 8.3, no folder, unique) and no file of that name is in
// the target yet: the common case of a pack from the time, which the door
// opens into the directory it has just emptied. unzip is then given the
// user's specs, which take exactly those members.
//
// Through unzip's output otherwise, when the names are plain and no member is
// encrypted or a link: unzip writes the members' contents one after the
// other, and this program cuts them into files made under their DOS names,
// checking each CRC, so that no file has to be renamed.
//
// Through a private staging directory inside the target for the rest: unzip
// extracts there with folders; only the regular files are then moved into the
// target under DOS names.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "dos_name.h"
#include "messages.h"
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
  Messages& messages;
  Limits limits{};
  std::size_t not_taken = 0;  // selected members a limit left out before unzip ran
  LimitReached limit = LimitReached::kNone;  // the limit that stopped the run, if one did
  std::uint64_t bytes_left = limits.max_bytes;
};

// The selected members, when all of them can go straight into the target.
std::optional<std::vector<const ZipMember*>> DirectMembers(const Extraction& extraction);

// The DOS names of the selected members, in their order, when unzip can
// write them all to its output for this program to cut into files: no
// member encrypted or a link, every name plain printable ASCII (folders
// plainly named), and none of the DOS names in the target yet.
std::optional<std::vector<DosName>> PipedNames(const Extraction& extraction);

// Each returns the exit code: kOk, kWarning (each problem with its message)
// or a failure of its own.
int ExtractDirectly(Extraction& extraction, const std::vector<const ZipMember*>& direct);
int ExtractThroughStaging(Extraction& extraction);

// The exit code, or nullopt when the output did not add up (a size or a CRC
// the directory does not give, an error of unzip's): then every file made
// here is gone again, and the way through staging is to be taken.
std::optional<int> ExtractThroughPipe(Extraction& extraction, const std::vector<DosName>& names);

}  // namespace pkunzip
