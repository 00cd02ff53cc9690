// The command line of pkunzip.exe as the door gives it, one word per argv
// entry: "-x<spec>" exclusions, "-o", the archive, the target directory and
// the specs of the members to extract.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace pkunzip {

struct Command {
  std::vector<std::string> exclusions;  // members matching one of these stay in the archive
  bool overwrite = false;               // replace files already in the target
  std::string archive;
  std::string target = ".";
  std::vector<std::string> specs;       // empty: every member
};

struct ParseResult {
  bool ok = false;
  std::string error;  // one line, when !ok
  Command command;
};

// Options start with '-' and may stand anywhere; a '/' starts a path here, not
// an option. The word after the archive is the target directory when it names
// an existing directory, holds a '/', or holds no wildcard ('*', '?', '[');
// otherwise it is the first spec and the target is the current directory. So a
// missing target directory stays a target (and fails), never a spec that would
// scatter the pack into the current directory. A spec "*.*" means every
// member, as on DOS.
ParseResult ParseCommandLine(const std::vector<std::string>& words,
                             const std::function<bool(const std::string&)>& is_directory);

// The usage text, several lines.
std::string UsageText();

}  // namespace pkunzip
