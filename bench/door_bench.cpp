// The real door through doorhost with one caller on the loopback address: its
// peak resident memory over a whole session (open a pack, view the roster
// through its pauses, leave) and the bytes the caller got.
//   door_bench <bin dir> <door dir>
// Prints "name value" lines.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "demo_door_session.h"
#include "process_stats.h"
#include "proof_support.h"
#include "test_files.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: door_bench <bin dir> <door dir>\n");
    return 2;
  }
  test_files::ScratchDirectory scratch("qbx-door-bench-");
  long peak_kib = -1;
  proof::DemoSession session;
  {
    proof::Doorhost host(argv[1], argv[2], scratch.Path() / "doorhost.log");
    if (host.Port() < 0) {
      std::fprintf(stderr, "door_bench: doorhost did not start\n%s", host.Log().c_str());
      return 1;
    }
    proof::SessionHooks hooks;
    pid_t door = -1;
    hooks.at_menu = [&] { door = std::atoi(host.After(" connected: door pid ").c_str()); };
    hooks.before_leaving = [&] {
      if (door > 0) peak_kib = bench::PeakResidentKib(door);
    };
    session = proof::CallDemoDoor(host, 1, hooks);
    if (!session.failure.empty()) {
      std::fprintf(stderr, "door_bench: %s\n%s", session.failure.c_str(), host.Log().c_str());
      return 1;
    }
  }
  std::printf("session_bytes %zu\n", session.stream.size());
  std::printf("session_pauses %d\n", session.pauses);
  if (peak_kib >= 0) std::printf("peak_rss_kib %ld\n", peak_kib);
  return 0;
}
