#include "replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "dos_error.h"
#include "dos_file.h"
#include "signals.h"
#include "spawn_process.h"

namespace dos {
namespace {

struct Target {
  std::string path;  // the file to replace: behind a symbolic link, the file it names
  bool exists = false;
  struct stat old {};
};

// Behind a symbolic link: the file it names.
int BehindLink(std::string* path) {
  struct stat link;
  if (::lstat(path->c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return kOk;
  char resolved[PATH_MAX];
  if (::realpath(path->c_str(), resolved) == nullptr) return ErrorFromErrno(errno);
  *path = resolved;
  return kOk;
}

// The start of every name a new file beside `path` gets: RemoveLeftovers
// knows them by it.
std::string NewNamePrefix(const std::string& path) { return path + ".new" + std::to_string(::getpid()) + "-"; }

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
  return BehindLink(&target->path);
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
  *temp_name = NewNamePrefix(target.path) + "XXXXXX";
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
    const std::string name = NewNamePrefix(target.path) + std::to_string(attempt);
    const int err = file.LinkAs(name);
    if (err == kOk) {
      *temp_name = name;
      return kOk;
    }
    if (errno != EEXIST || attempt == 99) return err;
  }
}

int WriteBeside(const Target& target, std::string_view content, std::string* temp_name, bool* no_room) {
  File file;
  int err = CreateBeside(target, file, temp_name, no_room);
  if (err != kOk) return err;
  const bool unnamed = temp_name->empty();
  err = TakeOverPermissions(target, file.Descriptor());
  if (err == kOk) err = file.Write(content.data(), content.size());
  if (err == kOk) err = file.Sync();
  if (err == kOk && unnamed) err = NameUnnamed(target, file, temp_name);
  const int close_err = file.Close();
  return err != kOk ? err : close_err;
}

// Room for `length` bytes from the start, without making the file longer, so
// that a full disk shows before a byte is overwritten. Where the file system
// cannot reserve, the write finds out.
int Reserve(int fd, std::size_t length) {
  if (length == 0) return kOk;
  for (;;) {
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(length)) == 0) return kOk;
    if (errno == EINTR) continue;
    if (errno == EOPNOTSUPP || errno == ENOSYS) return kOk;
    return ErrorFromErrno(errno);
  }
}

ssize_t WriteFromStart(int fd, std::string_view bytes) {
  ssize_t written;
  do {
    written = ::pwrite(fd, bytes.data(), bytes.size(), 0);
  } while (written < 0 && errno == EINTR);
  return written;
}

// After a write that stopped half-way (a full disk, a file size limit): the
// `written` bytes of the old content it covered go back, the length too.
// Best effort; it needs no room the old content did not have.
void PutBack(int fd, std::string_view old, std::size_t written) {
  (void)WriteFromStart(fd, old.substr(0, written));
  (void)!::ftruncate(fd, static_cast<off_t>(old.size()));
  ::fsync(fd);
}

// The part of an in-place save that changes the file: the image (the new
// content and zero bytes over the old behind it) in one write, the file
// shortened to the new content, flushed.
int WriteImage(int fd, std::string_view image, std::string_view old, std::size_t new_size) {
  const ssize_t written = WriteFromStart(fd, image);
  if (written != static_cast<ssize_t>(image.size())) {
    const int err = written < 0 ? ErrorFromErrno(errno) : kDiskWriteError;
    if (written > 0) PutBack(fd, old, static_cast<std::size_t>(written));
    return err;
  }
  if (new_size < image.size() && ::ftruncate(fd, static_cast<off_t>(new_size)) != 0) return ErrorFromErrno(errno);
  return ::fsync(fd) == 0 ? kOk : kDiskWriteError;
}

// The kernel copies a write a page at a time and a killed process stops
// between pages, which would leave the new list's first pages over the old
// one's rest. So the image is written by a process of its own that a kill of
// this program does not reach: no signal gets through to it, and in a session
// of its own neither the terminal's hang-up nor a kill of our process group
// does. A kill of ours before it starts leaves the old content; after, it
// finishes. It holds the file locked (flock) until it is done, for anyone who
// wants to read the file whole; waiting for it is waiting for the write, as
// the save beside the file waits for its flush.
int WriteImageApart(int fd, std::string_view image, std::string_view old, std::size_t new_size) {
  platform::signals::WatchChildren();  // its end is ours to wait for, also if we were started with SIGCHLD ignored
  (void)::flock(fd, LOCK_EX);
  const pid_t writer = platform::ForkRunning([&] {
    sigset_t all;
    sigfillset(&all);
    ::sigprocmask(SIG_BLOCK, &all, nullptr);
    ::setsid();
    return WriteImage(fd, image, old, new_size);
  });
  if (writer < 0) return WriteImage(fd, image, old, new_size);  // no process to spare: written here
  int status = 0;
  pid_t got;
  do {
    got = ::waitpid(writer, &status, 0);
  } while (got < 0 && errno == EINTR);
  if (got != writer || !WIFEXITED(status)) return kDiskWriteError;
  return WEXITSTATUS(status);
}

int WriteInPlace(const Target& target, std::string_view content) {
  File file;
  int err = file.Open(target.path, Access::kReadWrite);
  std::int64_t old_size = 0;
  if (err == kOk) err = file.Size(&old_size);
  if (err != kOk) return err;
  std::string old(static_cast<std::size_t>(old_size), '\0');
  std::size_t got = 0;
  err = file.Read(old.data(), old.size(), &got);
  if (err == kOk && got != old.size()) err = kDiskReadError;
  if (err != kOk) return err;

  // Zero bytes over the old content behind the new, so that until the file is
  // shortened it holds the new content and nothing of the old.
  std::string image(content);
  if (image.size() < old.size()) image.resize(old.size(), '\0');
  err = Reserve(file.Descriptor(), image.size());
  if (err == kOk) err = WriteImageApart(file.Descriptor(), image, old, content.size());
  const int close_err = file.Close();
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

int ReplaceFile(std::string_view name, std::string_view content) {
  if (name.empty()) return kPathNotFound;
  Target target;
  int err = FindTarget(name, &target);
  if (err != kOk) return err;

  std::string temp_name;
  bool no_room = false;
  err = WriteBeside(target, content, &temp_name, &no_room);
  if (err != kOk && no_room && target.exists) return WriteInPlace(target, content);
  // The old file stays whole until the rename replaces it in one step.
  if (err == kOk) err = Rename(temp_name, target.path);
  if (err != kOk) {
    if (!temp_name.empty()) Erase(temp_name);
    return err;
  }
  SyncDirectoryOf(target.path);
  return kOk;
}

void RemoveLeftovers(std::string_view name) {
  if (name.empty()) return;
  std::string path(name);
  if (BehindLink(&path) != kOk) return;
  const std::string directory = DirectoryOf(path);
  const std::size_t slash = path.find_last_of('/');
  const std::string start = (slash == std::string::npos ? path : path.substr(slash + 1)) + ".new";

  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view entry_name = entry->d_name;
    if (!entry_name.starts_with(start)) continue;
    // <pid>-, then what tells the process's files apart.
    const std::string_view rest = entry_name.substr(start.size());
    const std::size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash + 1 == rest.size() || dash > 9) continue;
    if (rest.substr(0, dash).find_first_not_of("0123456789") != std::string_view::npos) continue;
    const pid_t owner = static_cast<pid_t>(std::stol(std::string(rest.substr(0, dash))));
    if (owner <= 0 || ::kill(owner, 0) == 0 || errno != ESRCH) continue;  // still running, or not ours to know
    const std::string leftover = directory + "/" + std::string(entry_name);
    struct stat st;
    if (::lstat(leftover.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(leftover.c_str());
  }
  ::closedir(dir);
}

}  // namespace dos
