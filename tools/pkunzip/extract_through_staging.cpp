#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <utility>

#include "dos_name.h"
#include "extraction.h"
#include "pkunzip.h"
#include "spec_match.h"
#include "staged_files.h"
#include "unzip_runner.h"

namespace pkunzip {
namespace {

using Fingerprint = std::pair<std::uint64_t, std::uint32_t>;  // size and CRC-32

// The staging directory lives inside the target, so every move is a rename on
// one file system; its name starts with a dot and it is a directory, so the
// door's search of the target never lists it. It goes, with whatever is left
// in it, on every way out.
class StagingDirectory {
 public:
  explicit StagingDirectory(const std::string& target) {
    std::string pattern = target + "/.pkunzip-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~StagingDirectory() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);  // removes links, never follows them
  }
  StagingDirectory(const StagingDirectory&) = delete;
  StagingDirectory& operator=(const StagingDirectory&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

int ExtractThroughStaging(const Extraction& extraction) {
  const Command& command = extraction.command;
  const std::vector<ZipMember>& members = extraction.members;
  std::ostream& messages = extraction.messages;

  // unzip warns about a spec that matches no member, and about an exclusion
  // that matches no member the specs chose; only the others are handed on (at
  // least one spec is left, since a member was selected).
  std::vector<std::string> unzip_specs;
  for (const std::string& spec : command.specs) {
    for (const ZipMember& member : members) {
      if (!member.directory && MatchesSpec(spec, member.name)) {
        unzip_specs.push_back(spec);
        break;
      }
    }
  }
  std::vector<std::string> unzip_exclusions;
  for (const std::string& exclusion : command.exclusions) {
    for (const ZipMember& member : members) {
      if (!member.directory && MatchesSpec(exclusion, member.name) &&
          IsSelected(member.name, command.specs, {})) {
        unzip_exclusions.push_back(exclusion);
        break;
      }
    }
  }

  const StagingDirectory staging(command.target);
  if (staging.path().empty()) {
    messages << "pkunzip: cannot write in " << command.target << ": " << std::strerror(errno) << '\n';
    return kWriteError;
  }
  const std::optional<ChildResult> unzip =
      RunUnzip(extraction, UnzipArguments(extraction.archive, staging.path(), unzip_specs, unzip_exclusions));
  if (!unzip) return kArchiveError;

  // unzip checks the CRC of every member it writes, and its exit code is 0
  // only when all went well. Otherwise each file it left is checked here: a
  // file whose size and CRC belong to no member is a damaged member (or one
  // decrypted with the wrong password), which it left in part.
  const bool verify = unzip->exit_code != 0;
  std::set<Fingerprint> known;
  std::set<std::string> encrypted;
  for (const ZipMember& member : members) {
    if (!member.directory) known.insert({member.size, member.crc});
    if (member.encrypted) encrypted.insert(member.name);
  }
  std::vector<StagedFile> staged = CollectStagedFiles(staging.path(), verify);
  std::vector<StagedFile> good;
  std::vector<std::string> names;
  std::set<std::string> damaged;
  for (StagedFile& file : staged) {
    if (verify && known.count({file.size, file.crc}) == 0) {
      damaged.insert(file.path);
      // An encrypted member that the empty password seemed to open (one in
      // 256 pass the check byte) comes out as garbage.
      messages << "pkunzip: " << file.path
               << (encrypted.count(file.path) != 0 ? ": encrypted, skipped\n" : ": damaged (fails the CRC check), skipped\n");
    } else {
      names.push_back(FileNamePart(file.path));
      good.push_back(std::move(file));
    }
  }
  const std::vector<std::optional<std::string>> dos_names = AssignDosNames(names);
  std::vector<StagedFile> movable;
  std::vector<std::string> movable_names;
  int unnamed = 0;
  for (std::size_t i = 0; i < good.size(); ++i) {
    if (!dos_names[i]) {
      ++unnamed;
      messages << "pkunzip: " << good[i].path << ": no free DOS name, skipped\n";
      continue;
    }
    movable.push_back(good[i]);
    movable_names.push_back(*dos_names[i]);
  }
  const MoveReport moved = MoveIntoTarget(staging.path(), command.target, movable, movable_names,
                                          command.overwrite, messages);

  // Name each selected member that did not arrive, and why when it is known.
  // Without the check, unzip wrote every member but the links.
  std::set<Fingerprint> arrived;
  for (const StagedFile& file : movable) arrived.insert({file.size, file.crc});
  int missing = 0;
  for (const ZipMember* member : extraction.selected) {
    if (member->symlink) {
      ++missing;
      messages << "pkunzip: " << member->name << ": a symbolic link, not extracted\n";
      continue;
    }
    if (!verify || arrived.count({member->size, member->crc}) != 0) continue;
    ++missing;
    if (damaged.count(member->name) != 0) continue;  // said above
    if (member->encrypted) {
      messages << "pkunzip: " << member->name << ": encrypted, skipped\n";
    } else {
      messages << "pkunzip: " << member->name << ": not extracted\n";
    }
  }
  const bool all_well = damaged.empty() && unnamed == 0 && moved.failed == 0 && missing == 0;
  return all_well ? kOk : kWarning;
}

}  // namespace pkunzip
