#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "dos_error.h"
#include "dos_file.h"
#include "pack_list_file.h"

namespace {

// Slot 0 to the last slot with a description, and always at least slot 0.
std::size_t RecordsToSave(const PackList& list) {
  std::size_t count = 1;
  for (std::size_t k = 0; k < list.size(); ++k) {
    if (!list[k].description.Empty()) count = k + 1;
  }
  return count;
}

struct Target {
  std::string path;  // the file the new list replaces: behind a symbolic link, the file it names
  bool exists = false;
  struct stat old {};
};

// The list may only replace a file that could be opened for writing: a
// read-only packs.dat is refused here, although a rename would get past it.
int FindTarget(std::string_view file_name, Target* target) {
  target->path = std::string(file_name);
  dos::File probe;
  const int err = probe.Open(file_name, dos::Access::kReadWrite);
  if (err == dos::kFileNotFound) return dos::kOk;
  if (err != dos::kOk) return err;
  target->exists = true;
  if (::fstat(probe.Descriptor(), &target->old) != 0) return dos::ErrorFromErrno(errno);
  probe.Close();
  struct stat link;
  if (::lstat(target->path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(target->path.c_str(), resolved) == nullptr) return dos::ErrorFromErrno(errno);
    target->path = resolved;
  }
  return dos::kOk;
}

// The new file gets the old one's owner and permissions, so that the door,
// which may run as another user, reads it as before.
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
  return ::fchmod(fd, mode) == 0 ? dos::kOk : dos::ErrorFromErrno(errno);
}

int WriteRecords(const PackList& list, const Target& target, dos::File& file) {
  int err = TakeOverPermissions(target, file.Descriptor());
  const std::size_t count = RecordsToSave(list);
  for (std::size_t k = 0; k < count && err == dos::kOk; ++k) err = file.Write(&list[k], sizeof(PackEntry));
  if (err == dos::kOk) err = file.Sync();
  return err;
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

// The new list is written to a file without a name, so a save that dies
// half-way leaves nothing behind; it gets a name of its own only once it is
// whole and on the disk. Where the file system has no unnamed files, a
// fresh named one takes its place.
int WriteNewList(const PackList& list, const Target& target, std::string* temp_name) {
  dos::File file;
  const bool unnamed = file.CreateUnnamed(DirectoryOf(target.path)) == dos::kOk;
  if (!unnamed) {
    *temp_name = target.path + ".XXXXXX";
    const int fd = ::mkstemp(temp_name->data());
    if (fd < 0) {
      temp_name->clear();
      return dos::ErrorFromErrno(errno);
    }
    ::close(fd);
    if (const int err = file.Create(*temp_name); err != dos::kOk) return err;
  }
  int err = WriteRecords(list, target, file);
  for (int attempt = 0; unnamed && err == dos::kOk && temp_name->empty(); ++attempt) {
    const std::string name = target.path + ".new" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    const int link_err = file.LinkAs(name);
    if (link_err == dos::kOk) {
      *temp_name = name;
    } else if (errno != EEXIST || attempt == 99) {
      err = link_err;
    }
  }
  const int close_err = file.Close();
  return err != dos::kOk ? err : close_err;
}

// Best effort: the rename itself reaches the disk with the directory.
void SyncDirectoryOf(const std::string& path) {
  const int fd = ::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

int WritePackList(const PackList& list, std::string_view file_name) {
  if (file_name.empty()) return dos::kPathNotFound;
  Target target;
  int err = FindTarget(file_name, &target);
  if (err != dos::kOk) return err;

  // The old list stays whole until the rename replaces it in one step.
  std::string temp_name;
  err = WriteNewList(list, target, &temp_name);
  if (err == dos::kOk) err = dos::Rename(temp_name, target.path);
  if (err != dos::kOk) {
    if (!temp_name.empty()) dos::Erase(temp_name);
    return err;
  }
  SyncDirectoryOf(target.path);
  return dos::kOk;
}
