#include "zip_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace pkunzip {
namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kEntrySignature = 0x02014b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kEntrySize = 46;
constexpr unsigned kHostDos = 0;  // FAT
constexpr unsigned kHostUnix = 3;
constexpr std::uint64_t kZip64ExtraId = 0x0001;
constexpr std::uint64_t kTimestampExtraId = 0x5455;

std::uint64_t Le(std::string_view bytes, std::size_t at, int width) {
  std::uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  }
  return value;
}

// The ZIP64 end record, which holds the directory's real entry count and
// size whenever its locator stands before the classic record: archivers
// write it for large members too, with the classic fields left as they are.
// `end` is where the classic record starts in tail.
std::optional<DirectoryLocation> LocateZip64(std::string_view tail, std::size_t end) {
  if (end < kZip64LocatorSize) return std::nullopt;
  const std::size_t locator = end - kZip64LocatorSize;
  if (Le(tail, locator, 4) != kZip64LocatorSignature) return std::nullopt;
  // The record's own offset may be shifted by a self-extractor; it normally
  // lies right before the locator, so look there first.
  if (locator < kZip64EndSize) return std::nullopt;
  const std::size_t record = locator - kZip64EndSize;
  if (Le(tail, record, 4) != kZip64EndSignature) return std::nullopt;
  DirectoryLocation location;
  location.entries = Le(tail, record + 32, 8);
  location.size = Le(tail, record + 40, 8);
  location.offset = record;  // relative to tail for now
  return location;
}

}  // namespace

std::optional<DirectoryLocation> LocateDirectory(std::string_view tail, std::uint64_t file_size) {
  if (tail.size() < kEndSize || tail.size() > file_size) return std::nullopt;
  const std::uint64_t tail_start = file_size - tail.size();
  for (std::size_t end = tail.size() - kEndSize + 1; end-- > 0;) {
    if (Le(tail, end, 4) != kEndSignature) continue;
    const std::size_t comment = static_cast<std::size_t>(Le(tail, end + 20, 2));
    if (end + kEndSize + comment > tail.size()) continue;  // a signature inside the comment
    DirectoryLocation location;
    location.entries = Le(tail, end + 10, 2);
    location.size = Le(tail, end + 12, 4);
    std::uint64_t record = tail_start + end;
    const std::optional<DirectoryLocation> zip64 = LocateZip64(tail, end);
    if (zip64) {
      location.entries = zip64->entries;
      location.size = zip64->size;
      record = tail_start + zip64->offset;
    }
    if (location.size > record) return std::nullopt;
    location.offset = record - location.size;
    return location;
  }
  return std::nullopt;
}

namespace {

// The record at the start of `records` read into `member`; its size in
// bytes, or 0 when it is cut short or has the wrong signature.
std::size_t ParseRecord(std::string_view records, ZipMember& member) {
  if (records.size() < kEntrySize || Le(records, 0, 4) != kEntrySignature) return 0;
  const unsigned host = static_cast<unsigned>(Le(records, 5, 1));
  const std::uint64_t flags = Le(records, 8, 2);
  member.crc = static_cast<std::uint32_t>(Le(records, 16, 4));
  member.size = Le(records, 24, 4);
  const std::size_t name_length = static_cast<std::size_t>(Le(records, 28, 2));
  const std::size_t extra_length = static_cast<std::size_t>(Le(records, 30, 2));
  const std::size_t comment_length = static_cast<std::size_t>(Le(records, 32, 2));
  const std::uint64_t attributes = Le(records, 38, 4);
  const std::size_t record_size = kEntrySize + name_length + extra_length + comment_length;
  if (records.size() < record_size) return 0;
  member.name.assign(records.substr(kEntrySize, name_length));
  member.encrypted = (flags & 1) != 0;
  member.directory = (!member.name.empty() && member.name.back() == '/') || (attributes & 0x10) != 0;
  member.symlink = host == kHostUnix && ((attributes >> 16) & S_IFMT) == S_IFLNK;
  member.made_on_dos = host == kHostDos;
  if (host == kHostUnix) member.unix_permissions = static_cast<std::uint16_t>((attributes >> 16) & 07777);
  member.dos_time = static_cast<std::uint16_t>(Le(records, 12, 2));
  member.dos_date = static_cast<std::uint16_t>(Le(records, 14, 2));
  std::string_view extra = records.substr(kEntrySize + name_length, extra_length);
  while (extra.size() >= 4) {
    const std::uint64_t id = Le(extra, 0, 2);
    const std::size_t length = static_cast<std::size_t>(Le(extra, 2, 2));
    if (extra.size() - 4 < length) break;
    if (id == kZip64ExtraId && length >= 8 && member.size == 0xFFFFFFFF) {
      member.size = Le(extra, 4, 8);  // the ZIP64 field holds the real size first
    } else if (id == kTimestampExtraId && length >= 5 && (Le(extra, 4, 1) & 1) != 0) {
      member.has_unix_mtime = true;
      member.unix_mtime = static_cast<std::int32_t>(Le(extra, 5, 4));
    }
    extra.remove_prefix(4 + length);
  }
  return record_size;
}

// A record takes at least kEntrySize bytes, whatever count the end record claims.
std::vector<ZipMember> MemberListFor(std::uint64_t entries, std::uint64_t directory_size) {
  std::vector<ZipMember> members;
  members.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(entries, directory_size / kEntrySize)));
  return members;
}

// Reads `length` bytes at `offset` into `out`; false when the file ends first.
bool ReadAt(int fd, std::uint64_t offset, std::size_t length, char* out) {
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n = pread(fd, out + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The directory's records, read a block at a time so that a large directory
// is never held whole beside the member list made of it; nullopt with a
// one-line reason in `error`.
std::optional<std::vector<ZipMember>> ReadRecords(int fd, const DirectoryLocation& location, std::string& error) {
  constexpr std::size_t kBlockSize = 64 * 1024;  // grown only for a record larger than it
  std::vector<ZipMember> members = MemberListFor(location.entries, location.size);
  std::vector<char> block(static_cast<std::size_t>(std::min<std::uint64_t>(location.size, kBlockSize)));
  std::uint64_t next = location.offset;  // where the next unread byte lies in the file
  std::uint64_t unread = location.size;
  std::size_t held = 0;  // bytes in `block`, from its start
  std::size_t at = 0;    // where the next record starts in `block`
  for (std::uint64_t i = 0; i < location.entries; ++i) {
    ZipMember member;
    std::size_t record_size = 0;
    while ((record_size = ParseRecord(std::string_view(block.data() + at, held - at), member)) == 0 && unread > 0) {
      if (at > 0) {  // what is left of the block moves to its start
        std::memmove(block.data(), block.data() + at, held - at);
        held -= at;
        at = 0;
      } else if (held == block.size()) {
        block.resize(static_cast<std::size_t>(std::min<std::uint64_t>(location.size, 2 * block.size())));
      }
      const std::size_t more = static_cast<std::size_t>(std::min<std::uint64_t>(unread, block.size() - held));
      if (!ReadAt(fd, next, more, block.data() + held)) {
        error = "cannot read the ZIP directory";
        return std::nullopt;
      }
      next += more;
      unread -= more;
      held += more;
    }
    if (record_size == 0) {
      error = "the ZIP directory is damaged";
      return std::nullopt;
    }
    members.push_back(std::move(member));
    at += record_size;
  }
  return members;
}

}  // namespace

std::optional<std::vector<ZipMember>> ParseDirectory(std::string_view directory, std::uint64_t entries) {
  std::vector<ZipMember> members = MemberListFor(entries, directory.size());
  for (std::uint64_t i = 0; i < entries; ++i) {
    ZipMember member;
    const std::size_t record_size = ParseRecord(directory, member);
    if (record_size == 0) return std::nullopt;
    members.push_back(std::move(member));
    directory.remove_prefix(record_size);
  }
  return members;
}

std::optional<std::vector<ZipMember>> ReadZipDirectory(int fd, std::string& error) {
  struct stat st{};
  if (fstat(fd, &st) != 0) {
    error = std::strerror(errno);
    return std::nullopt;
  }
  const std::uint64_t file_size = static_cast<std::uint64_t>(st.st_size);
  std::optional<DirectoryLocation> location;
  {
    const std::size_t tail_size = static_cast<std::size_t>(std::min<std::uint64_t>(file_size, kTailSize));
    std::unique_ptr<char[]> tail(new char[tail_size]);
    if (!ReadAt(fd, file_size - tail_size, tail_size, tail.get())) {
      error = "cannot read the archive";
      return std::nullopt;
    }
    location = LocateDirectory(std::string_view(tail.get(), tail_size), file_size);
  }
  if (!location) {
    error = "no ZIP directory found";
    return std::nullopt;
  }
  return ReadRecords(fd, *location, error);
}

}  // namespace pkunzip
