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
  Messages& messages = extraction.messages;
  const UnzipSelection selection = SelectionForUnzip(extraction);
  const std::optional<ChildResult> unzip =
      RunUnzip(extraction, UnzipArguments(extraction.archive, command.target, selection.specs, selection.exclusions,
                                          selection.ignore_case));
  if (!unzip) return kArchiveError;
  const FileDescriptor target(open(command.target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (unzip->stopped) {
    // Asked to stop: only the file unzip was writing goes, quickly.
    for (const ZipMember* member : direct) {
      struct stat st{};
      if (fstatat(target.get(), member->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
          static_cast<std::uint64_t>(st.st_size) != member->size) {
        unlinkat(target.get(), member->name.c_str(), 0);
      }
    }
    return kWarning;
  }

  // None of these names was in the target before, so whatever now bears one
  // was written by unzip. unzip checks every CRC and exits with 0 only when
  // all went well; otherwise each file is checked here, since unzip leaves a
  // damaged member in part. After a limit stopped unzip, the file it was
  // writing goes without a word of its own: the limit's line says it all.
  const bool verify = unzip->exit_code != 0 || unzip->signal != 0;
  const bool limited = extraction.limit != LimitReached::kNone;
  const mode_t mode = NewFileMode();
  int problems = 0;
  std::size_t missing = 0;
  for (const ZipMember* member : direct) {
    // unzip gives a file made on Unix the permissions stored with it, so one
    // stored with the mode a new file gets here needs no look after a run
    // that went well.
    if (!verify && member->unix_permissions == mode) continue;
    const char* name = member->name.c_str();
    struct stat st{};
    if (fstatat(target.get(), name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
      ++problems;
      if (limited && !member->encrypted) ++missing;
      if (!limited || member->encrypted) {
        messages << "pkunzip: " << Printable(member->name)
                 << (member->encrypted ? ": encrypted, skipped\n" : ": not extracted\n");
      }
      continue;
    }
    if (!verify && (st.st_mode & 07777) == mode) continue;
    const FileDescriptor file(openat(target.get(), name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened{};
    if (file.get() < 0 || fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) {
      ++problems;
      messages << "pkunzip: " << Printable(member->name) << ": not extracted\n";
      continue;
    }
    if (verify) {
      std::uint32_t crc = 0;
      if (static_cast<std::uint64_t>(opened.st_size) != member->size ||
          !ReadCrc(file.get(), member->size, crc) || crc != member->crc) {
        ++problems;
        unlinkat(target.get(), name, 0);
        if (limited && !member->encrypted) {
          ++missing;
          continue;
        }
        // An encrypted member that the empty password seemed to open (one
        // in 256 pass the check byte) comes out as garbage.
        messages << "pkunzip: " << Printable(member->name)
                 << (member->encrypted ? ": encrypted, skipped\n" : ": damaged (fails the CRC check), skipped\n");
        continue;
      }
    }
    if ((opened.st_mode & 07777) != mode) fchmod(file.get(), mode);
  }
  if (limited) {
    messages << LimitMessage(extraction.limit, extraction.limits, missing + extraction.not_taken);
    return kWarning;
  }
  return problems == 0 ? kOk : kWarning;
}

}  // namespace pkunzip
