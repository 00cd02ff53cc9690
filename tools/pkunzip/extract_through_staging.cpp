#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "dos_name.h"
#include "extraction.h"
#include "pkunzip.h"
#include "printable.h"
#include "private_directory.h"
#include "signals.h"
#include "spec_match.h"
#include "staged_files.h"

namespace pkunzip {
namespace {

using Fingerprint = std::pair<std::uint64_t, std::uint32_t>;  // size and CRC-32

// The staging directory lives inside the target, so every move is a rename on
// one file system; its name starts with a dot and it is a directory, so the
// door's search of the target never lists it. It goes, with whatever is left
// in it, on every way out, a stop signal included.
class StagingDirectory {
 public:
  explicit StagingDirectory(const std::string& target) {
    std::string error;
    path_ = platform::MakePrivateDirectory(target + "/.pkunzip-", error);
  }
  ~StagingDirectory() {
    if (path_.empty()) return;
    std::string ignored;
    platform::RemoveTree(path_, ignored);  // read-only folders too; links removed, never followed
  }
  StagingDirectory(const StagingDirectory&) = delete;
  StagingDirectory& operator=(const StagingDirectory&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// How often each name is stored among the selected members, for those stored
// more than once. unzip writes one file per name, so the first of each is
// taken in one run (keeping what is there) and the last in a second run into
// a directory of its own.
std::map<std::string, int> StoredTwice(const std::vector<const ZipMember*>& selected) {
  std::map<std::string, int> count;
  for (const ZipMember* member : selected) ++count[member->name];
  std::erase_if(count, [](const auto& entry) { return entry.second < 2; });
  return count;
}

struct StagedSet {
  std::vector<StagedFile> files;
  std::vector<bool> second;  // true: from the second run's directory
};

// What both runs left, the second run's files each right behind the first
// run's of the same path, so that the first stored keeps the plain DOS name.
StagedSet CollectBothRuns(const std::string& first, const std::string* second, bool checksum) {
  StagedSet staged;
  std::vector<StagedFile> later;
  if (second != nullptr) later = CollectStagedFiles(*second, checksum);
  std::size_t next_later = 0;
  for (StagedFile& file : CollectStagedFiles(first, checksum)) {
    staged.files.push_back(std::move(file));
    staged.second.push_back(false);
    while (next_later < later.size() && later[next_later].path <= staged.files.back().path) {
      if (later[next_later].path == staged.files.back().path) {
        staged.files.push_back(std::move(later[next_later]));
        staged.second.push_back(true);
      }
      ++next_later;
    }
  }
  return staged;
}

}  // namespace

int ExtractThroughStaging(Extraction& extraction) {
  const Command& command = extraction.command;
  const std::vector<ZipMember>& members = extraction.members;
  Messages& messages = extraction.messages;

  const StagingDirectory staging(command.target);
  if (staging.path().empty()) {
    messages << "pkunzip: cannot write in " << Printable(command.target) << ": " << std::strerror(errno) << '\n';
    return kWriteError;
  }
  const UnzipSelection selection = SelectionForUnzip(extraction);
  const std::optional<ChildResult> unzip =
      RunUnzip(extraction, UnzipArguments(extraction.archive, staging.path(), selection.specs, selection.exclusions,
                                          selection.ignore_case, /*keep_existing=*/true));
  if (!unzip) return kArchiveError;
  if (unzip->stopped) return kWarning;

  const std::map<std::string, int> twice = StoredTwice(extraction.selected);
  std::optional<StagingDirectory> second;
  std::optional<ChildResult> second_unzip;
  if (!twice.empty() && extraction.limit == LimitReached::kNone) {
    second.emplace(command.target);
    std::vector<std::string> names;
    for (const auto& [name, count] : twice) names.push_back(LiteralPattern(name));
    if (!second->path().empty()) {
      second_unzip = RunUnzip(extraction, UnzipArguments(extraction.archive, second->path(), names, {}, false));
      if (!second_unzip) return kArchiveError;
      if (second_unzip->stopped) return kWarning;
    }
  }

  // unzip checks the CRC of every member it writes, and its exit code is 0
  // only when all went well. Otherwise each file it left is checked here: a
  // file whose size and CRC belong to no member is a damaged member (or one
  // decrypted with the wrong password), which it left in part. After a limit
  // stopped unzip, the file it was writing goes without a word of its own.
  const auto failed = [](const std::optional<ChildResult>& run) {
    return run && (run->exit_code != 0 || run->signal != 0);
  };
  const bool verify = failed(unzip) || failed(second_unzip);
  const bool limited = extraction.limit != LimitReached::kNone;
  std::set<Fingerprint> known;
  std::set<std::string> encrypted;
  for (const ZipMember& member : members) {
    if (!member.directory) known.insert({member.size, member.crc});
    if (member.encrypted) encrypted.insert(member.name);
  }
  StagedSet staged = CollectBothRuns(staging.path(), second_unzip ? &second->path() : nullptr, verify);
  StagedSet good;
  std::vector<std::string> names;
  std::set<std::string> damaged;
  for (std::size_t i = 0; i < staged.files.size(); ++i) {
    StagedFile& file = staged.files[i];
    if (verify && known.count({file.size, file.crc}) == 0) {
      damaged.insert(file.path);
      if (limited && encrypted.count(file.path) == 0) continue;
      // An encrypted member that the empty password seemed to open (one in
      // 256 pass the check byte) comes out as garbage.
      messages << "pkunzip: " << Printable(file.path)
               << (encrypted.count(file.path) != 0 ? ": encrypted, skipped\n" : ": damaged (fails the CRC check), skipped\n");
    } else {
      names.push_back(FileNamePart(file.path));
      good.files.push_back(std::move(file));
      good.second.push_back(staged.second[i]);
    }
  }
  const std::vector<std::optional<std::string>> dos_names = AssignDosNames(names);
  std::vector<StagedFile> movable[2];
  std::vector<std::string> movable_names[2];
  int unnamed = 0;
  for (std::size_t i = 0; i < good.files.size(); ++i) {
    if (!dos_names[i]) {
      ++unnamed;
      messages << "pkunzip: " << Printable(good.files[i].path) << ": no free DOS name, skipped\n";
      continue;
    }
    movable[good.second[i]].push_back(good.files[i]);
    movable_names[good.second[i]].push_back(*dos_names[i]);
  }
  MoveReport moved = MoveIntoTarget(staging.path(), command.target, movable[0], movable_names[0],
                                    command.overwrite, messages);
  if (second_unzip) {
    const MoveReport also = MoveIntoTarget(second->path(), command.target, movable[1], movable_names[1],
                                           command.overwrite, messages);
    moved.moved += also.moved;
    moved.failed += also.failed;
  }
  if (platform::signals::PendingTermination() != 0) return kWarning;

  // Name each selected member that did not arrive, and why when it is known.
  // Without the check, unzip wrote every member but the links.
  std::set<Fingerprint> arrived;
  for (const auto& files : movable) {
    for (const StagedFile& file : files) arrived.insert({file.size, file.crc});
  }
  int missing = 0;
  std::size_t cut_short = 0;
  for (const ZipMember* member : extraction.selected) {
    if (member->symlink) {
      ++missing;
      messages << "pkunzip: " << Printable(member->name) << ": a symbolic link, not extracted\n";
      continue;
    }
    if (!verify || arrived.count({member->size, member->crc}) != 0) continue;
    ++missing;
    if (limited && !member->encrypted) {
      ++cut_short;
      continue;
    }
    if (damaged.count(member->name) != 0) continue;  // said above
    if (member->encrypted) {
      messages << "pkunzip: " << Printable(member->name) << ": encrypted, skipped\n";
    } else {
      messages << "pkunzip: " << Printable(member->name) << ": not extracted\n";
    }
  }
  for (const auto& [name, count] : twice) {
    if (count <= 2) continue;
    ++missing;
    messages << "pkunzip: " << Printable(name) << ": stored " << count << " times, only the first and the last extracted\n";
  }
  if (limited) {
    messages << LimitMessage(extraction.limit, extraction.limits, cut_short + extraction.not_taken);
    return kWarning;
  }
  const bool all_well = damaged.empty() && unnamed == 0 && moved.failed == 0 && missing == 0;
  return all_well ? kOk : kWarning;
}

}  // namespace pkunzip
