#include "replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "dos_error.h"

namespace dos {
namespace {

struct Target {
  std::string path;  // the file to replace: behind a symbolic link, the file it names
  bool exists = false;
  struct stat old {};
};

// Only a file that could be opened for writing is replaced: a read-only one
// is refused here, although a rename would get past it.
int FindTarget(std::string_view name, Target* target) {
  target->path = std::string(name);
  File probe;
  const int err = probe.Open(name, Access::kReadWrite);
  if (err == kFileNotFound) return kOk;
  if (err != kOk) return err;
  target->exists = true;
  if (::fstat(probe.Descriptor(), &target->old) != 0) return ErrorFromErrno(errno);
  probe.Close();
  struct stat link;
  if (::lstat(target->path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(target->path.c_str(), resolved) == nullptr) return ErrorFromErrno(errno);
    target->path = resolved;
  }
  return kOk;
}

// The new file gets the old one's owner and permissions, so that another
// program, which may run as another user, reads it as before.
int TakeOverPermissions(const Target& target, int fd) {
  mode_t mode;
  if (target.exists) {
    if (::fchown(fd, target.old.st_uid, target.old.st_gid) != 0) {
      // Only the superuser may give a file away; the group may still fit.
      (void)!::fchown(fd, static_cast<uid_t>(-1), target.old.st_gid);
    }
    mode = target.old.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  return ::fchmod(fd, mode) == 0 ? kOk : ErrorFromErrno(errno);
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

// A new file beside the target: one without a name, or where the file system
// has none, a fresh named one (its name in `temp_name`). `no_room` tells that
// this user may not make files in that directory at all.
int CreateBeside(const Target& target, File& file, std::string* temp_name, bool* no_room) {
  if (file.CreateUnnamed(DirectoryOf(target.path)) == kOk) return kOk;
  *temp_name = target.path + ".XXXXXX";
  const int fd = ::mkstemp(temp_name->data());
  if (fd < 0) {
    *no_room = errno == EACCES || errno == EPERM;
    temp_name->clear();
    return ErrorFromErrno(errno);
  }
  ::close(fd);
  return file.Create(*temp_name);
}

// An unnamed file gets a name of its own only once it is whole and on the disk.
int NameUnnamed(const Target& target, File& file, std::string* temp_name) {
  for (int attempt = 0;; ++attempt) {
    const std::string name = target.path + ".new" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    const int err = file.LinkAs(name);
    if (err == kOk) {
      *temp_name = name;
      return kOk;
    }
    if (errno != EEXIST || attempt == 99) return err;
  }
}

int WriteBeside(const Target& target, const std::function<int(File&)>& write_content, std::string* temp_name,
                bool* no_room) {
  File file;
  int err = CreateBeside(target, file, temp_name, no_room);
  if (err != kOk) return err;
  const bool unnamed = temp_name->empty();
  err = TakeOverPermissions(target, file.Descriptor());
  if (err == kOk) err = write_content(file);
  if (err == kOk) err = file.Sync();
  if (err == kOk && unnamed) err = NameUnnamed(target, file, temp_name);
  const int close_err = file.Close();
  return err != kOk ? err : close_err;
}

int WriteInPlace(const Target& target, const std::function<int(File&)>& write_content) {
  File file;
  int err = file.Create(target.path);
  if (err == kOk) err = write_content(file);
  if (err == kOk) err = file.Sync();
  const int close_err = file.IsOpen() ? file.Close() : kOk;
  return err != kOk ? err : close_err;
}

// Best effort: the rename itself reaches the disk with the directory.
void SyncDirectoryOf(const std::string& path) {
  const int fd = ::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

int ReplaceFile(std::string_view name, const std::function<int(File&)>& write_content) {
  if (name.empty()) return kPathNotFound;
  Target target;
  int err = FindTarget(name, &target);
  if (err != kOk) return err;

  std::string temp_name;
  bool no_room = false;
  err = WriteBeside(target, write_content, &temp_name, &no_room);
  if (err != kOk && no_room && target.exists) return WriteInPlace(target, write_content);
  // The old file stays whole until the rename replaces it in one step.
  if (err == kOk) err = Rename(temp_name, target.path);
  if (err != kOk) {
    if (!temp_name.empty()) Erase(temp_name);
    return err;
  }
  SyncDirectoryOf(target.path);
  return kOk;
}

}  // namespace dos
