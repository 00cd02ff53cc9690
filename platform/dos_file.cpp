#include "dos_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "dos_error.h"

namespace dos {
namespace {

bool OwnerMayWrite(const struct stat& st) { return (st.st_mode & S_IWUSR) != 0; }

int LastError() { return ErrorFromErrno(errno); }

}  // namespace

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

int File::Open(std::string_view name, Access access) {
  if (fd_ >= 0) Close();
  if (name.empty()) return kFileNotFound;
  const std::string path(name);
  // O_NONBLOCK keeps a FIFO or device from blocking the open; only plain files pass below.
  const int flags = (access == Access::kReadOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  const int fd = ::open(path.c_str(), flags);
  if (fd < 0) return LastError();
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (access == Access::kReadWrite && !OwnerMayWrite(st))) {
    ::close(fd);
    return kAccessDenied;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  fd_ = fd;
  return kOk;
}

int File::Create(std::string_view name) {
  if (fd_ >= 0) Close();
  if (name.empty()) return kPathNotFound;
  const std::string path(name);
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || !OwnerMayWrite(st))) return kAccessDenied;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return LastError();
  fd_ = fd;
  return kOk;
}

int File::CreateUnnamed(std::string_view directory) {
  if (fd_ >= 0) Close();
  const std::string dir(directory.empty() ? std::string_view(".") : directory);
  const int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd < 0) return LastError();
  fd_ = fd;
  return kOk;
}

int File::LinkAs(std::string_view name) {
  if (fd_ < 0) return kFileNotOpen;
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  const std::string path(name);
  return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0 ? kOk : LastError();
}

int File::Read(void* buffer, std::size_t n, std::size_t* got) {
  *got = 0;
  if (fd_ < 0) return kFileNotOpen;
  auto* out = static_cast<char*>(buffer);
  while (*got < n) {
    const ssize_t r = ::read(fd_, out + *got, n - *got);
    if (r < 0) {
      if (errno == EINTR) continue;
      return errno == EIO ? kDiskReadError : LastError();
    }
    if (r == 0) break;
    *got += static_cast<std::size_t>(r);
  }
  return kOk;
}

int File::ReadExact(void* buffer, std::size_t n) {
  std::size_t got = 0;
  const int err = Read(buffer, n, &got);
  if (err != kOk) return err;
  return got == n ? kOk : kDiskReadError;
}

int File::Write(const void* buffer, std::size_t n) {
  if (fd_ < 0) return kFileNotOpen;
  const auto* in = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (done < n) {
    const ssize_t w = ::write(fd_, in + done, n - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno == ENOSPC || errno == EDQUOT || errno == EFBIG ? kDiskWriteError : LastError();
    }
    if (w == 0) return kDiskWriteError;
    done += static_cast<std::size_t>(w);
  }
  return kOk;
}

int File::SeekFromEnd(std::int64_t offset) {
  if (fd_ < 0) return kFileNotOpen;
  return ::lseek(fd_, static_cast<off_t>(offset), SEEK_END) < 0 ? kSeekError : kOk;
}

int File::SeekFromStart(std::int64_t offset) {
  if (fd_ < 0) return kFileNotOpen;
  return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0 ? kSeekError : kOk;
}

int File::Size(std::int64_t* size) {
  if (fd_ < 0) return kFileNotOpen;
  struct stat st;
  if (::fstat(fd_, &st) != 0) return LastError();
  *size = st.st_size;
  return kOk;
}

int File::Sync() {
  if (fd_ < 0) return kFileNotOpen;
  return ::fsync(fd_) == 0 ? kOk : kDiskWriteError;
}

int File::Close() {
  if (fd_ < 0) return kFileNotOpen;
  const int fd = std::exchange(fd_, -1);
  // After close() the descriptor is gone whatever it answers; EINTR is no failure.
  if (::close(fd) != 0 && errno != EINTR) return errno == EIO ? kDiskWriteError : LastError();
  return kOk;
}

int Erase(std::string_view name) {
  const std::string path(name);
  return ::unlink(path.c_str()) == 0 ? kOk : LastError();
}

int Rename(std::string_view from, std::string_view to) {
  const std::string a(from), b(to);
  return ::rename(a.c_str(), b.c_str()) == 0 ? kOk : LastError();
}

}  // namespace dos
