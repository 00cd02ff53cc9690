// Many idle callers through one doorhost, each at the pack menu: the wake-ups
// a second (voluntary context switches) and percent of one core of doorhost
// and of all its doors together, over one window.
//   doorhost_idle <bin dir> <door dir> <seconds> <callers>...
// One doorhost (--max-callers <callers>) for each count in turn. Prints
// "name value" lines, e.g. doorhost_64_wakeups_per_s, doors_64_wakeups_per_s.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "door_setups.h"
#include "process_stats.h"
#include "test_files.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

bench::ProcessTimes Sum(const std::vector<pid_t>& pids) {
  bench::ProcessTimes total;
  for (const pid_t pid : pids) {
    const bench::ProcessTimes times = bench::TimesOf(pid);
    total.cpu_seconds += times.cpu_seconds;
    total.voluntary_switches += times.voluntary_switches;
  }
  return total;
}

// False, with the reason on standard error, when the callers did not all reach the menu.
bool Measure(const fs::path& bin_dir, const fs::path& door_dir, const fs::path& scratch, double seconds,
             int callers) {
  proof::Doorhost host(bin_dir, door_dir, scratch / ("doorhost-" + std::to_string(callers) + ".log"), {},
                       {"--max-callers", std::to_string(callers)});
  if (host.Port() < 0) {
    std::fprintf(stderr, "doorhost_idle: doorhost did not start: %s\n", host.Log().c_str());
    return false;
  }
  std::vector<std::unique_ptr<proof::Connection>> connections;
  std::vector<pid_t> doors;
  for (int i = 0; i < callers; ++i) {
    connections.push_back(std::make_unique<proof::Connection>(proof::ConnectLoopback(host.Port())));
    const std::string connected =
        host.After("from 127.0.0.1:" + std::to_string(connections.back()->LocalPort()) + " connected: door pid ");
    doors.push_back(std::atoi(connected.c_str()));
    if (doors.back() <= 0) {
      std::fprintf(stderr, "doorhost_idle: caller %d of %d got no door\n", i + 1, callers);
      return false;
    }
  }
  for (int i = 0; i < callers; ++i) {
    if (!connections[static_cast<std::size_t>(i)]->Hear(bench::kLastMenuRow, 60s)) {
      std::fprintf(stderr, "doorhost_idle: caller %d of %d saw no menu\n", i + 1, callers);
      return false;
    }
  }
  std::this_thread::sleep_for(1s);  // the doors settle into waiting for a key
  const bench::ProcessTimes host_before = bench::TimesOf(host.Pid());
  const bench::ProcessTimes doors_before = Sum(doors);
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const bench::IdleCost host_cost = bench::CostBetween(host_before, bench::TimesOf(host.Pid()), wall);
  const bench::IdleCost doors_cost = bench::CostBetween(doors_before, Sum(doors), wall);
  std::printf("doorhost_%d_wakeups_per_s %.2f\n", callers, host_cost.wakeups_per_second);
  std::printf("doorhost_%d_cpu_percent %.4f\n", callers, host_cost.cpu_percent);
  std::printf("doors_%d_wakeups_per_s %.2f\n", callers, doors_cost.wakeups_per_second);
  std::printf("doors_%d_cpu_percent %.4f\n", callers, doors_cost.cpu_percent);
  std::fflush(stdout);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: doorhost_idle <bin dir> <door dir> <seconds> <callers>...\n");
    return 2;
  }
  const fs::path bin_dir = fs::absolute(argv[1]);
  const fs::path door_dir = fs::absolute(argv[2]);
  const double seconds = std::atof(argv[3]);
  test_files::ScratchDirectory scratch("qbx-doorhost-idle-");
  for (int i = 4; i < argc; ++i) {
    if (!Measure(bin_dir, door_dir, scratch.Path(), seconds, std::atoi(argv[i]))) return 1;
  }
  return 0;
}
