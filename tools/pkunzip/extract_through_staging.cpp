#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <iterator>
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
#include "staged_members.h"

namespace pkunzip {
namespace {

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

// What both runs left, the second run's files each right behind the first
// run's of the same path, so that the first stored keeps the plain DOS name.
std::vector<StagedFile> CollectBothRuns(const std::string& first, const std::string* second, bool checksum) {
  std::vector<StagedFile> files = CollectStagedFiles(first, checksum);
  if (second == nullptr) return files;
  std::vector<StagedFile> later = CollectStagedFiles(*second, checksum);
  for (StagedFile& file : later) file.second_run = true;
  std::vector<StagedFile> both;
  both.reserve(files.size() + later.size());
  std::merge(std::make_move_iterator(files.begin()), std::make_move_iterator(files.end()),
             std::make_move_iterator(later.begin()), std::make_move_iterator(later.end()), std::back_inserter(both),
             [](const StagedFile& a, const StagedFile& b) { return a.path < b.path; });
  return both;
}

// One run of unzip into a staging directory; the first run keeps what is
// there, so that the first stored of a name stays.
std::optional<ChildResult> RunIntoStaging(Extraction& extraction, const std::string& staging) {
  const UnzipSelection selection = SelectionForUnzip(extraction);
  return RunUnzip(extraction, UnzipArguments(extraction.archive, staging, selection.specs, selection.exclusions,
                                             selection.ignore_case, /*keep_existing=*/true));
}

// The second run: the last copy of each name stored more than once.
std::optional<ChildResult> RunForLastCopies(Extraction& extraction, const std::string& staging,
                                            const std::map<std::string, int>& twice) {
  std::vector<std::string> names;
  for (const auto& [name, count] : twice) names.push_back(LiteralPattern(name));
  return RunUnzip(extraction, UnzipArguments(extraction.archive, staging, names, {}, false));
}

bool Failed(const std::optional<ChildResult>& run) { return run && (run->exit_code != 0 || run->signal != 0); }

// Where the files of each run are.
struct StagingPaths {
  const std::string& first;
  const std::string* second;  // null without a second run
  const std::string& Of(const StagedFile& file) const { return file.second_run ? *second : first; }
};

// The staged files sorted into whole ones and damaged ones, by member.
struct SortedFiles {
  std::vector<StagingRun> runs;  // which run takes each selected member
  std::vector<StagedFile> good;
  std::vector<bool> arrived;  // for each selected member: its own file is whole
  std::vector<bool> said;     // for each selected member: named already
  int damaged = 0;
};

SortedFiles SortStagedFiles(const Extraction& extraction, const StagingPaths& paths, bool verify) {
  const std::vector<const ZipMember*>& selected = extraction.selected;
  const bool limited = extraction.limit != LimitReached::kNone;
  std::vector<StagedFile> staged = CollectBothRuns(paths.first, paths.second, verify);
  SortedFiles sorted{RunsOfMembers(selected, paths.second != nullptr), {}, std::vector<bool>(selected.size(), false),
                     std::vector<bool>(selected.size(), false)};
  const StagedMatch match = MatchStagedFiles(selected, sorted.runs, staged, verify, [&](StagedFile& file) {
    return ChecksumStagedFile(paths.Of(file), file);
  });
  for (std::size_t f = 0; f < staged.size(); ++f) {
    StagedFile& file = staged[f];
    const int place = match.member_of_file[f];
    const ZipMember* member = place >= 0 ? selected[static_cast<std::size_t>(place)] : nullptr;
    // A file that is no member's by path or contents: after a run that
    // went well, unzip checked it all the same.
    const bool whole = member != nullptr ? !verify || (file.size == member->size && file.crc == member->crc) : !verify;
    if (whole) {
      if (member != nullptr) sorted.arrived[static_cast<std::size_t>(place)] = true;
      sorted.good.push_back(std::move(file));
      continue;
    }
    ++sorted.damaged;
    const bool encrypted = member != nullptr && member->encrypted;
    if (member != nullptr) sorted.said[static_cast<std::size_t>(place)] = !limited || encrypted;
    if (limited && !encrypted) continue;
    // An encrypted member that the empty password seemed to open (one in
    // 256 pass the check byte) comes out as garbage.
    extraction.messages << "pkunzip: " << Printable(member != nullptr ? member->name : file.path)
                        << (encrypted ? ": encrypted, skipped\n" : ": damaged (fails the CRC check), skipped\n");
  }
  return sorted;
}

struct MoveOutcome {
  MoveReport moved;
  int unnamed = 0;  // no free DOS name
};

// The whole files into the target under their DOS names, each run's from its
// own directory.
MoveOutcome MoveUnderDosNames(Extraction& extraction, const StagingPaths& paths, const std::vector<StagedFile>& good) {
  const Command& command = extraction.command;
  Messages& messages = extraction.messages;
  std::vector<std::string> names;
  names.reserve(good.size());
  for (const StagedFile& file : good) names.push_back(FileNamePart(file.path));
  const std::vector<std::optional<std::string>> dos_names = AssignDosNames(names);
  std::vector<StagedFile> movable[2];
  std::vector<std::string> movable_names[2];
  MoveOutcome outcome;
  for (std::size_t i = 0; i < good.size(); ++i) {
    if (!dos_names[i]) {
      ++outcome.unnamed;
      messages << "pkunzip: " << Printable(good[i].path) << ": no free DOS name, skipped\n";
      continue;
    }
    movable[good[i].second_run].push_back(good[i]);
    movable_names[good[i].second_run].push_back(*dos_names[i]);
  }
  outcome.moved = MoveIntoTarget(paths.first, command.target, movable[0], movable_names[0], command.overwrite, messages);
  if (paths.second != nullptr) {
    const MoveReport also =
        MoveIntoTarget(*paths.second, command.target, movable[1], movable_names[1], command.overwrite, messages);
    outcome.moved.moved += also.moved;
    outcome.moved.failed += also.failed;
  }
  return outcome;
}

struct Missing {
  int members = 0;
  std::size_t cut_short = 0;  // of them, left out by a limit
};

// Names each selected member whose own file did not arrive, and why when it
// is known. (Those that could not be moved or named have said so already.)
Missing ReportMissingMembers(Extraction& extraction, const SortedFiles& sorted,
                             const std::map<std::string, int>& twice) {
  const std::vector<const ZipMember*>& selected = extraction.selected;
  Messages& messages = extraction.messages;
  const bool limited = extraction.limit != LimitReached::kNone;
  std::set<std::string> links;  // where unzip put a link
  for (const ZipMember* member : selected) {
    if (member->symlink) links.insert(StagedPath(*member));
  }
  Missing missing;
  for (std::size_t i = 0; i < selected.size(); ++i) {
    const ZipMember* member = selected[i];
    if (member->symlink) {
      ++missing.members;
      messages << "pkunzip: " << Printable(member->name) << ": a symbolic link, not extracted\n";
      continue;
    }
    if (sorted.arrived[i] || sorted.runs[i] == StagingRun::kBetween) continue;  // the copies between: said below
    ++missing.members;
    if (limited && !member->encrypted) {
      ++missing.cut_short;
      continue;
    }
    if (sorted.said[i]) continue;
    if (member->encrypted) {
      messages << "pkunzip: " << Printable(member->name) << ": encrypted, skipped\n";
    } else if (!links.empty() && links.count(StagedPath(*member)) != 0) {
      messages << "pkunzip: " << Printable(member->name) << ": stored as a symbolic link too, not extracted\n";
    } else {
      messages << "pkunzip: " << Printable(member->name) << ": not extracted\n";
    }
  }
  for (const auto& [name, count] : twice) {
    if (count <= 2) continue;
    ++missing.members;
    messages << "pkunzip: " << Printable(name) << ": stored " << count << " times, only the first and the last extracted\n";
  }
  return missing;
}

}  // namespace

int ExtractThroughStaging(Extraction& extraction) {
  const Command& command = extraction.command;
  Messages& messages = extraction.messages;

  const StagingDirectory staging(command.target);
  if (staging.path().empty()) {
    messages << "pkunzip: cannot write in " << Printable(command.target) << ": " << std::strerror(errno) << '\n';
    return kWriteError;
  }
  const std::optional<ChildResult> unzip = RunIntoStaging(extraction, staging.path());
  if (!unzip) return kArchiveError;
  if (unzip->stopped) return kWarning;

  const std::map<std::string, int> twice = StoredTwice(extraction.selected);
  std::optional<StagingDirectory> second;
  std::optional<ChildResult> second_unzip;
  if (!twice.empty() && extraction.limit == LimitReached::kNone) {
    second.emplace(command.target);
    if (!second->path().empty()) {
      second_unzip = RunForLastCopies(extraction, second->path(), twice);
      if (!second_unzip) return kArchiveError;
      if (second_unzip->stopped) return kWarning;
    }
  }

  // unzip checks the CRC of every member it writes, and its exit code is 0
  // only when all went well. Otherwise each file it left is checked here
  // against its own member's size and CRC: a file that fails is a damaged
  // member (or one decrypted with the wrong password), which it left in part.
  // After a limit stopped unzip, the file it was writing goes without a word
  // of its own.
  const bool verify = Failed(unzip) || Failed(second_unzip);
  const StagingPaths paths{staging.path(), second_unzip ? &second->path() : nullptr};
  const SortedFiles sorted = SortStagedFiles(extraction, paths, verify);
  const MoveOutcome moved = MoveUnderDosNames(extraction, paths, sorted.good);
  if (platform::signals::PendingTermination() != 0) return kWarning;

  const Missing missing = ReportMissingMembers(extraction, sorted, twice);
  if (extraction.limit != LimitReached::kNone) {
    messages << LimitMessage(extraction.limit, extraction.limits, missing.cut_short + extraction.not_taken);
    return kWarning;
  }
  const bool all_well = sorted.damaged == 0 && moved.unnamed == 0 && moved.moved.failed == 0 && missing.members == 0;
  return all_well ? kOk : kWarning;
}

}  // namespace pkunzip
