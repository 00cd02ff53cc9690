#include "private_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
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

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The directory at `path` is still the one open as `fd`.
bool StillThere(int fd, const std::string& path) {
  struct stat opened{};
  struct stat named{};
  return fstat(fd, &opened) == 0 && lstat(path.c_str(), &named) == 0 && SameFile(opened, named);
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

std::string MakeLockedDirectory(const std::string& prefix, int& lock_fd, std::string& error) {
  lock_fd = -1;
  // Another process's look for abandoned directories may lock a new one in
  // the moment before its maker does, and remove it: then another name.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::string made = MakePrivateDirectory(prefix, error);
    if (made.empty()) return {};
    const int fd = open(made.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT) continue;
      return made;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int reason = errno;
      close(fd);
      if (reason == EWOULDBLOCK) continue;  // being removed
      return made;                          // a file system without locks
    }
    if (StillThere(fd, made)) {
      lock_fd = fd;
      return made;
    }
    close(fd);  // removed before we locked it
  }
  error = "cannot make the directory " + prefix + "XXXXXX: removed again each time";
  errno = EAGAIN;
  return {};
}

std::vector<std::string> RemoveAbandonedDirectories(const std::string& parent, std::string_view prefix) {
  std::vector<std::string> failures;
  std::vector<std::string> names;
  if (DIR* dir = opendir(parent.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name.size() > prefix.size() && name.starts_with(prefix)) names.emplace_back(name);
    }
    closedir(dir);
  }
  for (const std::string& name : names) {
    const std::string path = parent + "/" + name;
    // Not a directory, a link, or another user's: left alone.
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st{};
    if (fstat(fd, &st) == 0 && st.st_uid == geteuid() && flock(fd, LOCK_EX | LOCK_NB) == 0 && StillThere(fd, path)) {
      std::string error;
      if (!RemoveTree(path, error)) failures.push_back(error);
    }
    close(fd);
  }
  return failures;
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
