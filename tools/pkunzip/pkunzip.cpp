#include "pkunzip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "command_line.h"
#include "extraction.h"
#include "file_descriptor.h"
#include "printable.h"
#include "run_limits.h"
#include "spec_match.h"
#include "staged_files.h"
#include "zip_directory.h"

namespace pkunzip {
namespace {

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

}  // namespace

int RunPkunzip(const std::vector<std::string>& words, Messages& messages) {
  const ParseResult parsed = ParseCommandLine(words, IsDirectory);
  if (!parsed.ok) {
    messages << "pkunzip: " << parsed.error << '\n' << UsageText();
    return kBadParameters;
  }
  const Command& command = parsed.command;
  std::string limits_error;
  const std::optional<Limits> limits = LimitsFromEnvironment(limits_error);
  if (!limits) {
    messages << "pkunzip: " << limits_error << '\n';
    return kBadParameters;
  }

  const std::string archive = ResolveArchive(command.archive);
  const FileDescriptor archive_fd(open(archive.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat archive_stat{};
  if (archive_fd.get() < 0 || fstat(archive_fd.get(), &archive_stat) != 0 || !S_ISREG(archive_stat.st_mode)) {
    messages << "pkunzip: archive " << Printable(command.archive) << " not found\n";
    return kNotFound;
  }
  if (!IsDirectory(command.target)) {
    messages << "pkunzip: target directory " << Printable(command.target) << " not found\n";
    return kNotFound;
  }
  std::string error;
  const std::optional<std::vector<ZipMember>> members = ReadZipDirectory(archive_fd.get(), error);
  if (!members) {
    messages << "pkunzip: " << Printable(command.archive) << ": not a ZIP archive (" << error << ")\n";
    return kArchiveError;
  }

  std::vector<const ZipMember*> selected;
  selected.reserve(members->size());
  for (const ZipMember& member : *members) {
    if (!member.directory && IsSelected(member.name, command.specs, command.exclusions)) selected.push_back(&member);
  }
  if (selected.empty()) {
    messages << "pkunzip: no files found in " << Printable(command.archive) << '\n';
    return kNoFiles;
  }

  // unzip takes its archive argument as a wildcard pattern; a name with
  // wildcard characters is handed over as the descriptor already checked.
  const bool wild = archive.find_first_of("*?[") != std::string::npos;
  Taken taken = TakeWithinLimits(selected, *limits);
  Extraction extraction{command, wild ? "/dev/fd/3" : archive, archive_fd.get(), *members, std::move(taken.members),
                        messages, *limits};
  extraction.not_taken = selected.size() - extraction.selected.size();
  std::vector<const ZipMember*>().swap(selected);  // its room serves what follows
  extraction.limit = taken.limit;
  if (extraction.selected.empty()) {
    messages << LimitMessage(extraction.limit, extraction.limits, extraction.not_taken);
    return kWarning;
  }
  const std::optional<std::vector<const ZipMember*>> direct = DirectMembers(extraction);
  if (direct) return ExtractDirectly(extraction, *direct);
  if (const std::optional<std::vector<DosName>> names = PipedNames(extraction)) {
    if (const std::optional<int> code = ExtractThroughPipe(extraction, *names)) return *code;
  }
  return ExtractThroughStaging(extraction);
}

}  // namespace pkunzip
