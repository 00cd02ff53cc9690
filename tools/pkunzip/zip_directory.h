// The central directory of a ZIP archive: what each member is and the CRC-32
// and size it must have once extracted. Nothing here decompresses; unzip does
// that, and this is how its output is checked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pkunzip {

struct ZipMember {
  std::string name;  // as stored
  std::uint64_t size = 0;  // uncompressed
  std::int32_t unix_mtime = 0;  // as the extended timestamp holds it
  std::uint32_t crc = 0;
  std::uint16_t dos_time = 0;  // last modified, local time in DOS form
  std::uint16_t dos_date = 0;
  std::uint16_t unix_permissions = 0;  // of a member made on Unix (unzip gives them to its file), else 0
  bool has_unix_mtime : 1 = false;  // an extended timestamp gives the time in UTC
  bool encrypted : 1 = false;
  bool directory : 1 = false;
  bool symlink : 1 = false;  // made on Unix with the mode of a symbolic link
  bool made_on_dos : 1 = false;  // on a FAT file system, where '\\' may part its folders
};

// Where the central directory lies, from the end-of-directory record(s).
struct DirectoryLocation {
  std::uint64_t offset = 0;  // from the start of the file
  std::uint64_t size = 0;
  std::uint64_t entries = 0;
};

// `tail` is the last bytes of a file of `file_size` bytes (at most the last
// kTailSize). Finds the end-of-directory record, follows a ZIP64 locator
// (whose record must also lie in `tail`), and places the directory directly
// before that record, which also holds for an archive behind a
// self-extractor's code.
constexpr std::size_t kTailSize = 65535 + 22 + 20 + 56 + 4096;
std::optional<DirectoryLocation> LocateDirectory(std::string_view tail, std::uint64_t file_size);

// Parses `entries` central directory records from `directory`; nullopt when a
// record is cut short or has the wrong signature.
std::optional<std::vector<ZipMember>> ParseDirectory(std::string_view directory, std::uint64_t entries);

// Both steps on an open file; nullopt with a one-line reason in `error`.
std::optional<std::vector<ZipMember>> ReadZipDirectory(int fd, std::string& error);

}  // namespace pkunzip
