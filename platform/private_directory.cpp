#include "private_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace platform {
namespace {

// Removes everything in the directory open as `fd`, which it closes. A link
// is removed and never followed; a directory that an extractor left without
// permissions for its owner is opened up first. The errno of the first
// failure, or 0.
int EmptyDirectory(int fd) {
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    const int reason = errno;
    close(fd);
    return reason;
  }
  int failure = 0;
  const auto note = [&failure](int reason) {
    if (failure == 0) failure = reason;
  };
  while (const dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    struct stat st{};
    if (fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      note(errno);
      continue;
    }
    if (!S_ISDIR(st.st_mode)) {
      if (unlinkat(dirfd(dir), name, 0) != 0) note(errno);
      continue;
    }
    if ((st.st_mode & S_IRWXU) != S_IRWXU) fchmodat(dirfd(dir), name, (st.st_mode & 07777) | S_IRWXU, 0);
    const int sub = openat(dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) {
      note(errno);
      continue;
    }
    note(EmptyDirectory(sub));
    if (unlinkat(dirfd(dir), name, AT_REMOVEDIR) != 0) note(errno);
  }
  closedir(dir);
  return failure;
}

}  // namespace

std::string MakePrivateDirectory(const std::string& prefix, std::string& error) {
  const std::string path = prefix + "XXXXXX";
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) {
    const int reason = errno;
    error = "cannot make the directory " + path + ": " + std::strerror(reason);
    errno = reason;  // for a caller that words its own message
    return {};
  }
  return name.data();
}

bool RemoveTree(const std::string& directory, std::string& error) {
  struct stat st{};
  int failure = 0;
  if (lstat(directory.c_str(), &st) != 0) {
    if (errno == ENOENT) return true;  // nothing to remove
    failure = errno;
  } else if (!S_ISDIR(st.st_mode)) {
    if (unlink(directory.c_str()) == 0) return true;
    failure = errno;
  } else {
    if ((st.st_mode & S_IRWXU) != S_IRWXU) chmod(directory.c_str(), (st.st_mode & 07777) | S_IRWXU);
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    failure = fd < 0 ? errno : EmptyDirectory(fd);
    if (rmdir(directory.c_str()) == 0) return true;
    if (failure == 0) failure = errno;
  }
  error = "cannot remove " + directory + ": " + std::strerror(failure);
  return false;
}

}  // namespace platform
