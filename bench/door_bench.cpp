// The real door through doorhost with one caller on the loopback address:
// its CPU share while it waits at the menu, its peak resident memory over a
// whole session (open a pack, view the roster through its pauses, leave),
// and, with --strace, the write system calls it makes to the caller's socket
// per KiB the caller receives.
//   door_bench <bin dir> <door dir> <idle seconds> [--strace]
// Prints "name value" lines.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "demo_door_session.h"
#include "proof_support.h"

namespace {

namespace fs = std::filesystem;

// CPU time of a process so far, in seconds: from the scheduler's count in
// nanoseconds where there is one, else from the clock ticks of /proc/<pid>/stat.
double CpuSeconds(pid_t pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::istringstream schedstat(proof::ReadWhole(proc + "/schedstat"));
  unsigned long long on_cpu_ns = 0;
  if (schedstat >> on_cpu_ns) return static_cast<double>(on_cpu_ns) / 1e9;
  std::istringstream stat(proof::ReadWhole(proc + "/stat"));
  std::string field;
  // The name in parentheses may hold spaces; the fields after it count from 3.
  std::getline(stat, field, ')');
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && stat >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The peak resident set of a running process, in KiB.
long PeakResidentKib(pid_t pid) {
  std::istringstream status(proof::ReadWhole("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// Write calls of `pid` to a socket in an strace log of `strace -f -y`.
long SocketWrites(const fs::path& log, pid_t pid) {
  std::ifstream in(log);
  const std::string prefix = std::to_string(pid) + " ";
  long writes = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(prefix, 0) != 0) continue;
    const std::string call = line.substr(line.find_first_not_of(' ', prefix.size()));
    const bool write = call.rfind("write(", 0) == 0 || call.rfind("writev(", 0) == 0 ||
                       call.rfind("sendto(", 0) == 0 || call.rfind("sendmsg(", 0) == 0;
    const std::size_t open = call.find('<');
    if (write && open != std::string::npos &&
        (call.compare(open, 8, "<socket:") == 0 || call.compare(open, 5, "<TCP:") == 0 ||
         call.compare(open, 7, "<TCPv6:") == 0)) {
      ++writes;
    }
  }
  return writes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: door_bench <bin dir> <door dir> <idle seconds> [--strace]\n");
    return 2;
  }
  const fs::path bin_dir = argv[1];
  const fs::path door_dir = argv[2];
  const double idle_seconds = std::atof(argv[3]);
  const bool traced = argc > 4 && std::string(argv[4]) == "--strace";

  proof::ScratchDirectory scratch("qbx-door-bench");
  const fs::path trace = scratch.Path() / "strace.log";
  std::vector<std::string> wrapper;
  if (traced) {
    wrapper = {"strace", "-f", "-qq", "-y", "-e", "trace=write,writev,sendto,sendmsg", "-e", "signal=none",
               "-o", trace.string()};
  }
  double idle_cpu_percent = -1;
  long peak_kib = -1;
  proof::DemoSession session;
  {
    proof::Doorhost host(bin_dir, door_dir, scratch.Path() / "doorhost.log", wrapper);
    if (host.Port() < 0) {
      std::fprintf(stderr, "door_bench: doorhost did not start\n%s", host.Log().c_str());
      return 1;
    }
    proof::SessionHooks hooks;
    pid_t door = -1;
    hooks.at_menu = [&] {
      // The door pid is logged before the menu is drawn.
      const std::string connected = host.After(" connected: door pid ");
      door = std::atoi(connected.c_str());
      if (door <= 0 || idle_seconds <= 0) return;
      const double before = CpuSeconds(door);
      const auto start = std::chrono::steady_clock::now();
      std::this_thread::sleep_for(std::chrono::duration<double>(idle_seconds));
      const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      idle_cpu_percent = 100.0 * (CpuSeconds(door) - before) / wall;
    };
    hooks.before_leaving = [&] {
      if (door > 0) peak_kib = PeakResidentKib(door);
    };
    session = proof::CallDemoDoor(host, 1, hooks);
    if (!session.failure.empty()) {
      std::fprintf(stderr, "door_bench: %s\n%s", session.failure.c_str(), host.Log().c_str());
      return 1;
    }
  }
  std::printf("session_bytes %zu\n", session.stream.size());
  std::printf("session_pauses %d\n", session.pauses);
  if (idle_cpu_percent >= 0) std::printf("idle_cpu_percent %.3f\n", idle_cpu_percent);
  if (peak_kib >= 0) std::printf("peak_rss_kib %ld\n", peak_kib);
  if (traced) {
    const long writes = SocketWrites(trace, session.door);
    std::printf("socket_writes %ld\n", writes);
    std::printf("writes_per_kib %.3f\n", static_cast<double>(writes) * 1024.0 / static_cast<double>(session.stream.size()));
  }
  return 0;
}
