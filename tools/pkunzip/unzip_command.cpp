#include "unzip_command.h"

#include <algorithm>
#include <csignal>

#include "extraction.h"
#include "spec_match.h"

namespace pkunzip {
namespace {

// unzip reads a word that starts with '-' as an option even behind the
// archive; "[-]" is the same one-character set without that meaning.
std::string QuotedLeadingDash(const std::string& spec) {
  return (!spec.empty() && spec[0] == '-') ? "[-]" + spec.substr(1) : spec;
}

}  // namespace

namespace {

void AppendSelection(const std::vector<std::string>& specs, const std::vector<std::string>& exclusions,
                     std::vector<std::string>& argv) {
  for (const std::string& spec : specs) argv.push_back(QuotedLeadingDash(spec));
  if (!exclusions.empty()) {
    argv.push_back("-x");
    for (const std::string& exclusion : exclusions) argv.push_back(QuotedLeadingDash(exclusion));
  }
}

}  // namespace

std::vector<std::string> UnzipArguments(const std::string& archive, const std::string& directory,
                                        const std::vector<std::string>& specs,
                                        const std::vector<std::string>& exclusions, bool ignore_case,
                                        bool keep_existing) {
  std::vector<std::string> argv = {"unzip", "-qq", keep_existing ? "-n" : "-o"};
  if (ignore_case) argv.push_back("-C");
  argv.insert(argv.end(), {"-P", "", "-d", directory, archive});
  AppendSelection(specs, exclusions, argv);
  return argv;
}

std::vector<std::string> UnzipToOutputArguments(const std::string& archive, const UnzipSelection& selection) {
  std::vector<std::string> argv = {"unzip", "-p", "-qq"};
  if (selection.ignore_case) argv.push_back("-C");
  argv.insert(argv.end(), {"-P", "", archive});
  AppendSelection(selection.specs, selection.exclusions, argv);
  return argv;
}

std::string LiteralPattern(const std::string& name) {
  std::string pattern;
  for (char c : name) {
    if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') pattern += '\\';
    pattern += c;
  }
  return pattern;
}

UnzipSelection SelectionForUnzip(const Extraction& extraction, bool by_name) {
  UnzipSelection selection;
  if (extraction.not_taken != 0 && by_name) {
    selection.ignore_case = false;
    for (const ZipMember* member : extraction.selected) selection.specs.push_back(LiteralPattern(member->name));
    return selection;
  }
  const Command& command = extraction.command;
  // unzip warns about a spec that matches no member, and about an exclusion
  // that matches no member the specs chose; only the others are handed on (at
  // least one spec is left, since a member was selected).
  for (const std::string& spec : command.specs) {
    const bool used = std::any_of(extraction.members.begin(), extraction.members.end(), [&](const ZipMember& member) {
      return !member.directory && MatchesSpec(spec, member.name);
    });
    if (used) selection.specs.push_back(spec);
  }
  for (const std::string& exclusion : command.exclusions) {
    const bool used = std::any_of(extraction.members.begin(), extraction.members.end(), [&](const ZipMember& member) {
      return !member.directory && MatchesSpec(exclusion, member.name) && IsSelected(member.name, command.specs, {});
    });
    if (used) selection.exclusions.push_back(exclusion);
  }
  return selection;
}

std::optional<ChildResult> RunUnzip(Extraction& extraction, const std::vector<std::string>& arguments,
                                    ChildOptions options) {
  if (extraction.archive == "/dev/fd/3") options.keep_fd = extraction.archive_fd;
  // 0 would mean no limit; an empty member may still come when nothing is
  // left. A taker of the output counts what it writes itself.
  if (!options.take_output) options.max_bytes_written = std::max<std::uint64_t>(extraction.bytes_left, 1);
  const ChildResult unzip = RunChild(arguments, options);
  if (!unzip.started) {
    extraction.messages << "pkunzip: " << unzip.error << '\n';
    return std::nullopt;
  }
  extraction.bytes_left -= std::min(unzip.bytes_written, extraction.bytes_left);
  if (unzip.over_byte_limit) {
    extraction.limit = LimitReached::kBytes;
  } else if (unzip.signal != 0 && !unzip.stopped && !unzip.output_refused) {
    // Not when it was ended here: asked to stop, or its output refused once
    // the members taken were whole (it may still have been writing the rest).
    extraction.messages << "pkunzip: unzip ended by signal " << unzip.signal << '\n';
  }
  return unzip;
}

}  // namespace pkunzip
