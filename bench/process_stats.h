// What /proc tells of a running process, summed over its threads: CPU time,
// voluntary context switches (each one a wake-up from a wait) and the peak
// resident set.
#pragma once

#include <sys/types.h>

namespace bench {

struct ProcessTimes {
  double cpu_seconds = 0;
  long long voluntary_switches = 0;
};
ProcessTimes TimesOf(pid_t pid);

// Wake-ups a second and percent of one core between two looks `seconds` apart.
struct IdleCost {
  double wakeups_per_second = 0;
  double cpu_percent = 0;
};
IdleCost CostBetween(const ProcessTimes& before, const ProcessTimes& after, double seconds);

long PeakResidentKib(pid_t pid);  // -1 when it cannot be read

}  // namespace bench
