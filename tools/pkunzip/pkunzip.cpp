#include "pkunzip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <utility>

#include "command_line.h"
#include "dos_name.h"
#include "spec_match.h"
#include "staged_files.h"
#include "unzip_runner.h"
#include "zip_directory.h"

namespace pkunzip {
namespace {

using Fingerprint = std::pair<std::uint64_t, std::uint32_t>;  // size and CRC-32

bool IsDirectory(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// As PKUNZIP does, "PACK" means "PACK.ZIP" when there is no file "PACK".
std::string ResolveArchive(const std::string& name) {
  if (IsRegularFile(name)) return name;
  const std::string base = FileNamePart(name);
  if (base.find('.') == std::string::npos && !base.empty()) {
    for (const char* extension : {".ZIP", ".zip"}) {
      if (IsRegularFile(name + extension)) return name + extension;
    }
  }
  return name;
}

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

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

int RunPkunzip(const std::vector<std::string>& words, std::ostream& messages) {
  const ParseResult parsed = ParseCommandLine(words, IsDirectory);
  if (!parsed.ok) {
    messages << "pkunzip: " << parsed.error << '\n' << UsageText();
    return kBadParameters;
  }
  const Command& command = parsed.command;

  const std::string archive = ResolveArchive(command.archive);
  const FileDescriptor archive_fd(open(archive.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat archive_stat{};
  if (archive_fd.get() < 0 || fstat(archive_fd.get(), &archive_stat) != 0 || !S_ISREG(archive_stat.st_mode)) {
    messages << "pkunzip: archive " << command.archive << " not found\n";
    return kNotFound;
  }
  if (!IsDirectory(command.target)) {
    messages << "pkunzip: target directory " << command.target << " not found\n";
    return kNotFound;
  }
  std::string error;
  const std::optional<std::vector<ZipMember>> members = ReadZipDirectory(archive_fd.get(), error);
  if (!members) {
    messages << "pkunzip: " << command.archive << ": not a ZIP archive (" << error << ")\n";
    return kArchiveError;
  }

  std::vector<const ZipMember*> selected;
  std::set<Fingerprint> known;
  for (const ZipMember& member : *members) {
    if (member.directory) continue;
    known.insert({member.size, member.crc});
    if (IsSelected(member.name, command.specs, command.exclusions)) selected.push_back(&member);
  }
  if (selected.empty()) {
    messages << "pkunzip: no files found in " << command.archive << '\n';
    return kNoFiles;
  }

  // unzip warns about a spec that matches no member, and about an exclusion
  // that matches no member the specs chose; only the others are handed on (at
  // least one spec is left, since a member was selected).
  std::vector<std::string> unzip_specs;
  for (const std::string& spec : command.specs) {
    for (const ZipMember& member : *members) {
      if (!member.directory && MatchesSpec(spec, member.name)) {
        unzip_specs.push_back(spec);
        break;
      }
    }
  }
  std::vector<std::string> unzip_exclusions;
  for (const std::string& exclusion : command.exclusions) {
    for (const ZipMember& member : *members) {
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
  // unzip takes its archive argument as a wildcard pattern; a name with
  // wildcard characters is handed over as the descriptor already checked.
  const bool wild = archive.find_first_of("*?[") != std::string::npos;
  const ChildResult unzip = RunChild(
      UnzipArguments(wild ? "/dev/fd/3" : archive, staging.path(), unzip_specs, unzip_exclusions),
      wild ? archive_fd.get() : -1);
  if (!unzip.started) {
    messages << "pkunzip: " << unzip.error << '\n';
    return kArchiveError;
  }
  if (unzip.signal != 0) messages << "pkunzip: unzip ended by signal " << unzip.signal << '\n';

  // unzip checks the CRC of every member it writes, and its exit code is 0
  // only when all went well. Otherwise each file it left is checked here: a
  // file whose size and CRC belong to no member is a damaged member (or one
  // decrypted with the wrong password), which it left in part.
  const bool verify = unzip.exit_code != 0;
  std::vector<StagedFile> staged = CollectStagedFiles(staging.path(), verify);
  std::vector<StagedFile> good;
  std::vector<std::string> names;
  std::set<std::string> damaged;
  for (StagedFile& file : staged) {
    if (verify && known.count({file.size, file.crc}) == 0) {
      damaged.insert(file.path);
      messages << "pkunzip: " << file.path << ": damaged (fails the CRC check), skipped\n";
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
  for (const ZipMember* member : selected) {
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
