#include "file_checks.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace pkunzip {

bool ReadCrc(int fd, std::uint64_t size, std::uint32_t& crc) {
  static thread_local std::vector<unsigned char> buffer(1 << 16);
  uLong value = crc32(0L, Z_NULL, 0);
  std::uint64_t done = 0;
  while (done < size) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - done));
    const ssize_t n = read(fd, buffer.data(), want);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    value = crc32(value, buffer.data(), static_cast<uInt>(n));
    done += static_cast<std::uint64_t>(n);
  }
  crc = static_cast<std::uint32_t>(value);
  return true;
}

mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

std::optional<std::set<std::string>> NamesInDirectory(const std::string& directory) {
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return std::nullopt;
  std::set<std::string> names;
  for (;;) {
    errno = 0;  // readdir tells its end from a failure only by errno
    const dirent* entry = readdir(dir);
    if (entry == nullptr) break;
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.insert(entry->d_name);
  }
  const bool whole = errno == 0;
  closedir(dir);
  if (!whole) return std::nullopt;
  return names;
}

}  // namespace pkunzip
