#include "staged_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "file_checks.h"
#include "signals.h"

namespace pkunzip {
namespace {

struct WalkOptions {
  mode_t mode;
  bool checksum;
};

void Walk(int dir_fd, const std::string& prefix, const WalkOptions& options, std::vector<StagedFile>& out) {
  DIR* dir = fdopendir(dir_fd);
  if (dir == nullptr) {
    close(dir_fd);
    return;
  }
  while (const dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    struct stat st{};
    if (fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const std::string path = prefix.empty() ? std::string(name) : prefix + "/" + name;
    if (S_ISDIR(st.st_mode)) {
      const int sub = openat(dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) Walk(sub, path, options, out);
    } else if (S_ISREG(st.st_mode) && !options.checksum) {
      // The staging directory is private: what fstatat saw stays.
      if ((st.st_mode & 07777) != options.mode) fchmodat(dirfd(dir), name, options.mode, 0);
      StagedFile file;
      file.path = path;
      file.size = static_cast<std::uint64_t>(st.st_size);
      out.push_back(std::move(file));
    } else if (S_ISREG(st.st_mode)) {
      const int fd = openat(dirfd(dir), name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) continue;
      struct stat opened{};
      StagedFile file;
      file.path = path;
      if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode)) {
        file.size = static_cast<std::uint64_t>(opened.st_size);
        if ((opened.st_mode & 07777) != options.mode) fchmod(fd, options.mode);
        if (ReadCrc(fd, file.size, file.crc)) out.push_back(std::move(file));
      }
      close(fd);
    }
  }
  closedir(dir);
}

}  // namespace

std::vector<StagedFile> CollectStagedFiles(const std::string& staging, bool checksum) {
  std::vector<StagedFile> files;
  const int fd = open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) Walk(fd, "", WalkOptions{NewFileMode(), checksum}, files);
  std::sort(files.begin(), files.end(),
            [](const StagedFile& a, const StagedFile& b) { return a.path < b.path; });
  return files;
}

bool ChecksumStagedFile(const std::string& staging, StagedFile& file) {
  const int fd = open((staging + "/" + file.path).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat opened{};
  const bool read = fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
                    static_cast<std::uint64_t>(opened.st_size) == file.size && ReadCrc(fd, file.size, file.crc);
  close(fd);
  return read;
}

std::string FileNamePart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

MoveReport MoveIntoTarget(const std::string& staging, const std::string& target,
                          const std::vector<StagedFile>& files, const std::vector<std::string>& dos_names,
                          bool overwrite, Messages& messages) {
  MoveReport report;
  const int from_dir = open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  const int to_dir = open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const auto stopping = [] { return platform::signals::PendingTermination() != 0; };
  for (std::size_t i = 0; i < files.size() && i < dos_names.size() && !stopping(); ++i) {
    const char* from = files[i].path.c_str();
    const char* to = dos_names[i].c_str();
    int rc = renameat2(from_dir, from, to_dir, to, overwrite ? 0 : RENAME_NOREPLACE);
    if (rc != 0 && errno == EINVAL && !overwrite) {
      // A file system without RENAME_NOREPLACE.
      struct stat st{};
      if (fstatat(to_dir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
      } else {
        rc = renameat(from_dir, from, to_dir, to);
      }
    }
    if (rc == 0) {
      ++report.moved;
    } else if (errno == EEXIST) {
      ++report.failed;
      messages << "pkunzip: " << dos_names[i] << " already exists, not overwritten\n";
    } else {
      ++report.failed;
      messages << "pkunzip: cannot write " << target << "/" << dos_names[i] << ": " << std::strerror(errno) << '\n';
    }
  }
  if (from_dir >= 0) close(from_dir);
  if (to_dir >= 0) close(to_dir);
  return report;
}

}  // namespace pkunzip
