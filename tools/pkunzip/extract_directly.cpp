#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string_view>

#include "dos_name.h"
#include "extraction.h"
#include "file_checks.h"
#include "file_descriptor.h"
#include "name_set.h"
#include "pkunzip.h"
#include "printable.h"
#include "spec_match.h"

namespace pkunzip {
namespace {

// Enough for any pack of the time, and far below the limits of a command line.
constexpr std::size_t kMostDirectMembers = 5000;

bool HasItsDosName(const ZipMember& member) {
  if (member.symlink || member.directory) return false;
  return IsDosName(member.name);  // which holds no '/' or '\\' either
}

// Asked to stop: only the file unzip was writing goes, quickly.
void RemoveThePartlyWritten(int target, const std::vector<const ZipMember*>& direct) {
  for (const ZipMember* member : direct) {
    struct stat st{};
    if (fstatat(target, member->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        static_cast<std::uint64_t>(st.st_size) != member->size) {
      unlinkat(target, member->name.c_str(), 0);
    }
  }
}

struct FileCheck {
  bool verify;   // unzip's run did not go well: every file against its size and CRC
  bool limited;  // a limit stopped unzip
  mode_t mode;   // a new file's
};

// What one member's file in the target came to.
enum class FileState {
  kWhole,
  kProblem,   // said so
  kCutShort,  // a problem, left to the limit's line
};

// A member not taken whole: said here, unless the limit's line says it all.
FileState Skipped(const ZipMember& member, const FileCheck& check, std::string_view why, Messages& messages) {
  if (check.limited && !member.encrypted) return FileState::kCutShort;
  messages << "pkunzip: " << Printable(member.name) << (member.encrypted ? ": encrypted, skipped\n" : why);
  return FileState::kProblem;
}

FileState CheckFile(int target, const ZipMember& member, const FileCheck& check, Messages& messages) {
  // unzip gives a file made on Unix the permissions stored with it, so one
  // stored with the mode a new file gets here needs no look after a run
  // that went well.
  if (!check.verify && member.unix_permissions == check.mode) return FileState::kWhole;
  const char* name = member.name.c_str();
  struct stat st{};
  if (fstatat(target, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
    return Skipped(member, check, ": not extracted\n", messages);
  }
  if (!check.verify && (st.st_mode & 07777) == check.mode) return FileState::kWhole;
  const FileDescriptor file(openat(target, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat opened{};
  if (file.get() < 0 || fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) {
    messages << "pkunzip: " << Printable(member.name) << ": not extracted\n";
    return FileState::kProblem;
  }
  if (check.verify) {
    std::uint32_t crc = 0;
    if (static_cast<std::uint64_t>(opened.st_size) != member.size || !ReadCrc(file.get(), member.size, crc) ||
        crc != member.crc) {
      unlinkat(target, name, 0);
      // An encrypted member that the empty password seemed to open (one
      // in 256 pass the check byte) comes out as garbage.
      return Skipped(member, check, ": damaged (fails the CRC check), skipped\n", messages);
    }
  }
  if ((opened.st_mode & 07777) != check.mode) fchmod(file.get(), check.mode);
  return FileState::kWhole;
}

}  // namespace

std::optional<std::vector<const ZipMember*>> DirectMembers(const Extraction& extraction) {
  if (extraction.selected.size() > kMostDirectMembers) return std::nullopt;
  const Command& command = extraction.command;
  // A folder entry that the specs take would make unzip create a folder.
  for (const ZipMember& member : extraction.members) {
    if (member.directory && IsSelected(member.name, command.specs, command.exclusions)) return std::nullopt;
  }
  const std::optional<std::set<std::string>> present = NamesInDirectory(command.target);
  if (!present) return std::nullopt;
  const std::vector<const ZipMember*>& selected = extraction.selected;
  const auto name_at = [&selected](std::uint32_t place) { return std::string_view(selected[place]->name); };
  NameSet<decltype(name_at)> names(selected.size(), name_at);
  for (std::size_t i = 0; i < selected.size(); ++i) {
    const ZipMember& member = *selected[i];
    if (!HasItsDosName(member) || !names.Insert(static_cast<std::uint32_t>(i)) || present->contains(member.name)) {
      return std::nullopt;
    }
  }
  return extraction.selected;
}

int ExtractDirectly(Extraction& extraction, const std::vector<const ZipMember*>& direct) {
  const Command& command = extraction.command;
  const UnzipSelection selection = SelectionForUnzip(extraction);
  const std::optional<ChildResult> unzip =
      RunUnzip(extraction, UnzipArguments(extraction.archive, command.target, selection.specs, selection.exclusions,
                                          selection.ignore_case));
  if (!unzip) return kArchiveError;
  const FileDescriptor target(open(command.target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (unzip->stopped) {
    RemoveThePartlyWritten(target.get(), direct);
    return kWarning;
  }

  // None of these names was in the target before, so whatever now bears one
  // was written by unzip. unzip checks every CRC and exits with 0 only when
  // all went well; otherwise each file is checked here, since unzip leaves a
  // damaged member in part. After a limit stopped unzip, the file it was
  // writing goes without a word of its own: the limit's line says it all.
  const FileCheck check{unzip->exit_code != 0 || unzip->signal != 0, extraction.limit != LimitReached::kNone,
                        NewFileMode()};
  int problems = 0;
  std::size_t missing = 0;
  for (const ZipMember* member : direct) {
    const FileState state = CheckFile(target.get(), *member, check, extraction.messages);
    if (state != FileState::kWhole) ++problems;
    if (state == FileState::kCutShort) ++missing;
  }
  if (check.limited) {
    extraction.messages << LimitMessage(extraction.limit, extraction.limits, missing + extraction.not_taken);
    return kWarning;
  }
  return problems == 0 ? kOk : kWarning;
}

}  // namespace pkunzip
