// Which file unzip left in the staging directories is which selected
// member's: first by the path unzip gives the member and the run that takes
// it, so that one member's file never stands in for another's; only a file
// whose path no member was given (a rewriting of names this program does not
// know) goes by its size and CRC, one file to one member.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "staged_files.h"
#include "zip_directory.h"

namespace pkunzip {

// The path unzip gives the member's file below the directory it extracts
// into: folders "", "." and ".." and a leading '/' left out, control
// characters (C0, DEL) and the byte 0xFF dropped, a VMS version (";12" at the
// end) cut, '\\' as the folder mark of a name made on DOS without a '/'.
std::string StagedPath(const ZipMember& member);

// Which run of unzip takes the file of each selected member: the first run
// takes the first member of each name, the second run (when there is one)
// the last of a name stored more than once; none takes the copies between,
// nor the last one when there is no second run.
enum class StagingRun { kNone, kFirst, kSecond, kBetween };
std::vector<StagingRun> RunsOfMembers(const std::vector<const ZipMember*>& selected, bool second_run);

struct StagedMatch {
  std::vector<int> member_of_file;  // by staged file: the place in `selected`, or -1
  std::vector<int> file_of_member;  // by selected member: the staged file's place, or -1
};

// Pairs the staged files with the selected members. A symbolic link member
// has no file. `checksum` fills in the CRC of a file collected without one
// (false: it could not be read) for the pairing by contents; with
// `checksummed` every file has its CRC already.
StagedMatch MatchStagedFiles(const std::vector<const ZipMember*>& selected, const std::vector<StagingRun>& runs,
                             std::vector<StagedFile>& files, bool checksummed,
                             const std::function<bool(StagedFile&)>& checksum);

}  // namespace pkunzip
