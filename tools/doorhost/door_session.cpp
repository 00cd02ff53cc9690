#include "door_session.h"

#include <dirent.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace doorhost {

namespace {

struct ProcessStat {
  char state = '?';
  pid_t session = -1;
};

// /proc/<pid>/stat: "pid (name) state ppid pgrp session ..."; the name may
// hold spaces and parentheses, so fields are counted from the last ')'.
bool ReadStat(const char* pid, ProcessStat& stat) {
  std::ifstream file(std::string("/proc/") + pid + "/stat");
  std::string line;
  if (!std::getline(file, line)) return false;
  const auto close = line.rfind(')');
  if (close == std::string::npos) return false;
  int parent = 0;
  int group = 0;
  int session = 0;
  if (std::sscanf(line.c_str() + close + 1, " %c %d %d %d", &stat.state, &parent, &group, &session) != 4) {
    return false;
  }
  stat.session = session;
  return true;
}

}  // namespace

std::vector<pid_t> SessionMembers(pid_t session) {
  std::vector<pid_t> members;
  DIR* proc = opendir("/proc");
  if (!proc) return members;
  while (const dirent* entry = readdir(proc)) {
    if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
    ProcessStat stat;
    if (ReadStat(entry->d_name, stat) && stat.session == session && stat.state != 'Z' && stat.state != 'X') {
      members.push_back(static_cast<pid_t>(std::atoi(entry->d_name)));
    }
  }
  closedir(proc);
  return members;
}

bool SignalSession(pid_t session, int signal) {
  const std::vector<pid_t> members = SessionMembers(session);
  for (const pid_t member : members) kill(member, signal);
  return !members.empty();
}

}  // namespace doorhost
