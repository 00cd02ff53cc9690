// What a child started by Spawn was given, for spawn_process_test, one
// "name value" line each: its descriptors (with the device and inode each is
// open on), directory, one variable of its environment, process group and
// session, and the signals it has ignored and blocked.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  std::vector<int> fds;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (const dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      const int fd = std::atoi(entry->d_name);
      if (fd != dirfd(dir)) fds.push_back(fd);
    }
    closedir(dir);
  }
  std::sort(fds.begin(), fds.end());
  for (const int fd : fds) {
    struct stat info {};
    fstat(fd, &info);
    std::printf("fd %d %lu:%lu\n", fd, static_cast<unsigned long>(info.st_dev), static_cast<unsigned long>(info.st_ino));
  }
  char cwd[4096] = "";
  std::printf("cwd %s\n", getcwd(cwd, sizeof cwd) ? cwd : "?");
  const char* value = argc > 1 ? std::getenv(argv[1]) : nullptr;
  std::printf("env %s\n", value ? value : "(unset)");
  std::printf("pid %d\npgid %d\nsid %d\n", getpid(), getpgrp(), getsid(0));
  sigset_t blocked;
  sigprocmask(SIG_SETMASK, nullptr, &blocked);
  for (int s = 1; s < 32; ++s) {
    struct sigaction action {};
    if (sigaction(s, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) std::printf("ignored %d\n", s);
    if (sigismember(&blocked, s) == 1) std::printf("blocked %d\n", s);
  }
  return argc > 2 ? std::atoi(argv[2]) : 0;
}
