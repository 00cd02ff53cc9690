#include "process_stats.h"

#include <filesystem>
#include <sstream>
#include <string>

#include "test_files.h"

namespace bench {
namespace {

namespace fs = std::filesystem;
using test_files::ReadWhole;

// The number behind "<key>:" in a /proc status file, or 0.
long long StatusField(const std::string& status, const std::string& key) {
  std::istringstream lines(status);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(key + ":", 0) == 0) return std::stoll(line.substr(key.size() + 1));
  return 0;
}

}  // namespace

ProcessTimes TimesOf(pid_t pid) {
  ProcessTimes times;
  std::error_code error;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    // schedstat: nanoseconds on the CPU first, as the scheduler counts them.
    std::istringstream schedstat(ReadWhole(task.path() / "schedstat"));
    unsigned long long on_cpu_ns = 0;
    if (schedstat >> on_cpu_ns) times.cpu_seconds += static_cast<double>(on_cpu_ns) / 1e9;
    times.voluntary_switches += StatusField(ReadWhole(task.path() / "status"), "voluntary_ctxt_switches");
  }
  return times;
}

IdleCost CostBetween(const ProcessTimes& before, const ProcessTimes& after, double seconds) {
  if (seconds <= 0) return {};
  return {static_cast<double>(after.voluntary_switches - before.voluntary_switches) / seconds,
          100.0 * (after.cpu_seconds - before.cpu_seconds) / seconds};
}

long PeakResidentKib(pid_t pid) {
  const std::string status = ReadWhole("/proc/" + std::to_string(pid) + "/status");
  return status.find("VmHWM:") == std::string::npos ? -1 : static_cast<long>(StatusField(status, "VmHWM"));
}

}  // namespace bench
