#include "application_file_check.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "dos_error.h"
#include "dos_file.h"

namespace {

// An application file of the form that is here already and may be written
// takes the answers even where no new file may be made.
bool WritableApplicationFileHere(std::string_view suffix) {
  DIR* dir = ::opendir(".");
  if (dir == nullptr) return false;
  bool found = false;
  while (const dirent* entry = found ? nullptr : ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    struct stat st;
    found = name.size() <= suffix.size() + 2 && name.ends_with(suffix) && ::stat(entry->d_name, &st) == 0 &&
            S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) != 0 &&
            ::faccessat(AT_FDCWD, entry->d_name, W_OK, AT_EACCESS) == 0;
  }
  ::closedir(dir);
  return found;
}

}  // namespace

// The trial file has no name, so nothing is left behind; where none can be
// made, a named one that is removed at once tells the error a file's
// creation gives here.
void CheckApplicationFileCanBeMade(std::string_view suffix) {
  dos::File unnamed;
  if (unnamed.CreateUnnamed(".") == dos::kOk) return;
  const std::string name = ".applyform-trial-" + std::to_string(::getpid());
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
    ::unlink(name.c_str());
    return;
  }
  const int why = errno;
  if (why != EEXIST && !WritableApplicationFileHere(suffix)) dos::RunError(dos::ErrorFromErrno(why));
}
