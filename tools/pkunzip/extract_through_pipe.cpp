#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <numeric>

#include "dos_name.h"
#include "extraction.h"
#include "file_checks.h"
#include "file_descriptor.h"
#include "pkunzip.h"
#include "staged_files.h"

namespace pkunzip {
namespace {

// Names that unzip would stage as they are stored: printable ASCII, folders
// only as plain '/'-separated names (no "..", ".", empty part or leading
// '/', which unzip rewrites), no DOS '\\'.
bool IsPlainName(const std::string& name) {
  if (name.empty() || name.front() == '/' || name.back() == '/' || name.find('\\') != std::string::npos) return false;
  if (!std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c <= 0x7E; })) return false;
  const std::string wrapped = "/" + name + "/";
  return wrapped.find("//") == std::string::npos && wrapped.find("/./") == std::string::npos &&
         wrapped.find("/../") == std::string::npos;
}

// The member's time as unzip gives it to the file it writes: the extended
// timestamp when there is one, else the DOS time read as local time.
timespec ModificationTime(const ZipMember& member) {
  if (member.has_unix_mtime) return {static_cast<time_t>(member.unix_mtime), 0};
  std::tm local{};
  local.tm_year = ((member.dos_date >> 9) & 0x7F) + 80;
  local.tm_mon = ((member.dos_date >> 5) & 0x0F) - 1;
  local.tm_mday = member.dos_date & 0x1F;
  local.tm_hour = (member.dos_time >> 11) & 0x1F;
  local.tm_min = (member.dos_time >> 5) & 0x3F;
  local.tm_sec = (member.dos_time & 0x1F) * 2;
  local.tm_isdst = -1;
  return {std::mktime(&local), 0};
}

// Cuts unzip's output into the members' files by the sizes the directory
// gives, each file made here under its DOS name and checked against its CRC
// as it is written. Anything that does not add up ends the run.
class MemberWriter {
 public:
  // With `more_follow`, unzip's output goes on past these members (a limit
  // left the rest out), and is refused once they are all whole.
  MemberWriter(int target_fd, const std::vector<const ZipMember*>& members, const std::vector<DosName>& names,
               std::uint64_t bytes_left, bool more_follow)
      : target_fd_(target_fd), members_(members), names_(names), bytes_left_(bytes_left), more_follow_(more_follow) {}

  bool Take(std::string_view data) {
    while (!failed_ && !over_limit_) {
      if (!StartNext()) {
        if (!data.empty() && !more_follow_) failed_ = true;  // more than the sizes add up to
        return !failed_ && data.empty();
      }
      if (data.empty()) return true;
      const ZipMember& member = *members_[next_];
      const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(data.size(), member.size - got_));
      if (take > bytes_left_) {
        over_limit_ = true;
        RemoveCurrent();
        return false;
      }
      if (!WriteAll(data.substr(0, take))) return Fail();
      crc_ = crc32(crc_, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(take));
      got_ += take;
      bytes_left_ -= take;
      data.remove_prefix(take);
      if (got_ == member.size && !Finish()) return Fail();
    }
    return false;
  }

  // After unzip ended: true when every member came whole.
  bool Complete() {
    if (!failed_ && !over_limit_) StartNext();
    return !failed_ && !over_limit_ && next_ == members_.size();
  }
  bool over_limit() const { return over_limit_; }
  std::size_t whole() const { return next_; }
  std::uint64_t bytes_left() const { return bytes_left_; }

  // Removes the file in the writing; with `all`, every file made here.
  void RemoveCurrent() {
    if (file_ < 0) return;
    close(file_);
    file_ = -1;
    unlinkat(target_fd_, names_[next_].c_str(), 0);
  }
  void RemoveAll() {
    RemoveCurrent();
    for (std::size_t i = 0; i < next_; ++i) unlinkat(target_fd_, names_[i].c_str(), 0);
  }

 private:
  // Opens the next member's file unless one is open; empty members are made
  // and finished on the way. false when no member is left or on failure.
  bool StartNext() {
    while (file_ < 0) {
      if (next_ == members_.size()) return false;
      file_ = openat(target_fd_, names_[next_].c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (file_ < 0) return Fail();
      got_ = 0;
      crc_ = crc32(0L, Z_NULL, 0);
      if (members_[next_]->size == 0 && !Finish()) return Fail();
    }
    return true;
  }
  bool Finish() {
    const ZipMember& member = *members_[next_];
    const timespec times[2] = {{0, UTIME_OMIT}, ModificationTime(member)};
    futimens(file_, times);
    const bool good = close(file_) == 0 && static_cast<std::uint32_t>(crc_) == member.crc;
    file_ = -1;
    if (!good) {
      unlinkat(target_fd_, names_[next_].c_str(), 0);
      return false;
    }
    ++next_;
    return true;
  }
  bool WriteAll(std::string_view data) const {
    while (!data.empty()) {
      const ssize_t n = write(file_, data.data(), data.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  bool Fail() {
    failed_ = true;
    RemoveCurrent();
    return false;
  }

  int target_fd_;
  const std::vector<const ZipMember*>& members_;
  const std::vector<DosName>& names_;
  std::uint64_t bytes_left_;
  std::size_t next_ = 0;  // the member being written; those before it are whole
  int file_ = -1;
  std::uint64_t got_ = 0;
  uLong crc_ = 0;
  bool more_follow_;
  bool failed_ = false;
  bool over_limit_ = false;
};

}  // namespace

std::optional<std::vector<DosName>> PipedNames(const Extraction& extraction) {
  for (const ZipMember* member : extraction.selected) {
    if (member->encrypted || member->symlink || !IsPlainName(member->name)) return std::nullopt;
  }
  // The DOS names as the staging directory would give them: in the byte
  // order of the names, the first stored of a name before the later ones.
  const std::vector<const ZipMember*>& selected = extraction.selected;
  if (selected.size() >= UINT32_MAX) return std::nullopt;
  std::vector<std::uint32_t> order(selected.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return selected[a]->name < selected[b]->name; });
  std::vector<DosName> dos = GiveDosNames(order.size(), [&](std::size_t k) {
    const std::string_view name = selected[order[k]]->name;
    return name.substr(name.rfind('/') + 1);  // npos + 1 is 0
  });
  // A name taken in the target after this look makes its file fail to open
  // (O_EXCL), and the way through staging takes over.
  const std::optional<std::set<std::string>> present = NamesInDirectory(extraction.command.target);
  if (!present) return std::nullopt;
  for (const DosName& name : dos) {
    if (name.empty() || present->contains(name.c_str())) return std::nullopt;
  }
  // Each name to its member's place, in place: the name at k belongs at order[k].
  for (std::size_t k = 0; k < order.size(); ++k) {
    while (order[k] != k) {
      std::swap(dos[k], dos[order[k]]);
      std::swap(order[k], order[order[k]]);
    }
  }
  return dos;
}

std::optional<int> ExtractThroughPipe(Extraction& extraction, const std::vector<DosName>& names) {
  const FileDescriptor target(open(extraction.command.target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (target.get() < 0) return std::nullopt;
  const bool cut = extraction.not_taken != 0;
  MemberWriter writer(target.get(), extraction.selected, names, extraction.bytes_left, cut);
  ChildOptions options;
  options.take_output = [&writer](std::string_view data) { return writer.Take(data); };
  options.discard_errors = true;  // the way through staging says what went wrong
  const std::uint64_t bytes_left = extraction.bytes_left;
  const std::optional<ChildResult> unzip =
      RunUnzip(extraction, UnzipToOutputArguments(extraction.archive, SelectionForUnzip(extraction, /*by_name=*/false)),
               options);
  if (!unzip) return kArchiveError;
  if (unzip->stopped) {
    writer.RemoveCurrent();
    return kWarning;
  }
  if (writer.over_limit()) {
    extraction.limit = LimitReached::kBytes;
    extraction.messages << LimitMessage(extraction.limit, extraction.limits,
                                        extraction.selected.size() - writer.whole() + extraction.not_taken);
    return kWarning;
  }
  const bool ended_well = (unzip->exit_code == 0 && unzip->signal == 0) || (cut && unzip->output_refused);
  if (ended_well && writer.Complete()) {
    extraction.bytes_left = writer.bytes_left();
    if (extraction.limit != LimitReached::kNone) {
      extraction.messages << LimitMessage(extraction.limit, extraction.limits, extraction.not_taken);
      return kWarning;
    }
    return kOk;
  }
  // Something did not add up: as if this way had never been tried.
  writer.RemoveAll();
  extraction.bytes_left = bytes_left;
  return std::nullopt;
}

}  // namespace pkunzip
