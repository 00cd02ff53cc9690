#include "log_destination.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sysop_log {
namespace {

bool SameFile(const struct stat& a, const struct stat& b) {
  if (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode)) return a.st_rdev == b.st_rdev;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool SameFile(const struct stat& file, int fd) {
  struct stat other;
  return ::fstat(fd, &other) == 0 && SameFile(file, other);
}

// tcgetpgrp answers only for the process's own controlling terminal.
bool IsControllingTerminal(int fd) { return ::isatty(fd) && ::tcgetpgrp(fd) != -1; }

bool ScreenOnStandardIo(const KeepOut& keep_out) {
  return keep_out.screen == platform::ScreenChoice::kStandardIo && ::isatty(STDIN_FILENO) &&
         ::isatty(STDOUT_FILENO);
}

}  // namespace

bool OutsideCallersLine(int fd, const KeepOut& keep_out) {
  struct stat file;
  if (::fstat(fd, &file) != 0) return false;
  for (const int caller : keep_out.caller_descriptors) {
    if (SameFile(file, caller)) return false;
  }
  struct stat device;
  return keep_out.caller_device.empty() || ::stat(keep_out.caller_device.c_str(), &device) != 0 ||
         !SameFile(file, device);
}

bool OutsideKeepOut(int fd, const KeepOut& keep_out) {
  if (!OutsideCallersLine(fd, keep_out)) return false;
  struct stat file;
  if (::fstat(fd, &file) != 0) return false;
  if (ScreenOnStandardIo(keep_out) && (SameFile(file, STDIN_FILENO) || SameFile(file, STDOUT_FILENO))) return false;
  if (keep_out.screen == platform::ScreenChoice::kControllingTerminal && IsControllingTerminal(fd)) return false;
  return true;
}

Destination ChooseDestination(const char* path, const KeepOut& keep_out) {
  Destination chosen;
  if (path && *path) {
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (fd < 0) {
      chosen.problem = std::string("cannot open the log file ") + path + ": " + std::strerror(errno);
    } else if (!OutsideKeepOut(fd, keep_out)) {
      ::close(fd);
      chosen.problem = std::string("the log file ") + path + " is the caller's line or the local screen; not used";
    } else {
      chosen.descriptor = fd;
      chosen.owned = true;
      return chosen;
    }
  }
  if (OutsideKeepOut(STDERR_FILENO, keep_out)) chosen.descriptor = STDERR_FILENO;
  return chosen;
}

}  // namespace sysop_log
