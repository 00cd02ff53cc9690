// The unzip command of an extraction: its words, which members it is told to
// take, and running it within what is left of the byte limit.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "child_runner.h"

namespace pkunzip {

struct Extraction;

// The words of the unzip command that extracts the members matching `specs`
// and none of `exclusions` into `directory`: quiet, overwriting (or, with
// `keep_existing`, keeping the first of a name stored twice), names matched
// without regard to case unless `ignore_case` is false, and an empty password
// so that an encrypted member is skipped instead of asked about.
std::vector<std::string> UnzipArguments(const std::string& archive, const std::string& directory,
                                        const std::vector<std::string>& specs,
                                        const std::vector<std::string>& exclusions, bool ignore_case = true,
                                        bool keep_existing = false);

struct UnzipSelection;

// The words of the unzip command that writes the selected members' contents,
// one after the other in the archive's order, to its standard output.
std::vector<std::string> UnzipToOutputArguments(const std::string& archive, const UnzipSelection& selection);

// A member name as an unzip pattern that matches that name alone, with case.
std::string LiteralPattern(const std::string& name);

struct UnzipSelection {
  std::vector<std::string> specs;
  std::vector<std::string> exclusions;
  bool ignore_case = true;
};

// What unzip is told to take so that it takes the extraction's selected
// members: the user's specs and exclusions, which unzip matches as fast as
// one pattern each, leaving out those that match no member (unzip would warn
// about them); or, when a limit left members out and `by_name`, the names
// themselves.
UnzipSelection SelectionForUnzip(const Extraction& extraction, bool by_name = true);

// Runs unzip with `arguments` (handing it the archive's descriptor when
// `archive` names it) within what is left of the byte limit, and reports a
// signal that ended it. nullopt, with the reason reported, when it could not
// be started. `options` may add a taker of its output.
std::optional<ChildResult> RunUnzip(Extraction& extraction, const std::vector<std::string>& arguments,
                                    ChildOptions options = {});

}  // namespace pkunzip
