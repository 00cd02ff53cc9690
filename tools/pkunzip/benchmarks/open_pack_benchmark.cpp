// Opening a pack: pkunzip.exe with the door's command tail against Info-ZIP
// unzip alone extracting the same members, at 200 and at 5,000 members, with
// names that are already DOS names (upper-case 8.3: the way straight into
// the target) and with long lower-case names (every file under a new name:
// the way through unzip's output). The goal is a ratio of at most 1.1 in wall
// and in CPU time, and pkunzip.exe's memory flat in the member count.
//
// Each case runs both commands in turn, so that a busy machine weighs on both
// alike, and keeps the best of its rounds. Counters, in the JSON of
// --benchmark_format=json under the case's name
// ("BM_PkunzipOverUnzip/lower_case:<0|1>/members:<200|5000>"):
//   unzip_wall_ms, pkunzip_wall_ms, unzip_cpu_ms, pkunzip_cpu_ms  best of the rounds
//   ratio (= wall_ratio), wall_ratio, cpu_ratio                   pkunzip.exe over unzip
//   unzip_rss_kib, pkunzip_rss_kib   peak resident set (pkunzip.exe's run: the larger of it and its unzip)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "child_runner.h"
#include "private_directory.h"

namespace {

namespace fs = std::filesystem;

// A pack like those of the time: ANSI files of 2 to 8 KiB with SAUCE
// records, deflated, beside a few pictures and programs. With `lower_case`
// names (as a Unix zip of long-named files would store them) every file gets
// a new name.
class Pack {
 public:
  Pack(bool lower_case, int members) {
    std::string error;
    root_ = platform::MakePrivateDirectory((fs::temp_directory_path() / "qbx-open-pack-").string(), error);
    if (root_.empty()) throw std::runtime_error(error);
    const fs::path src = root_ / "src";
    fs::create_directories(src);
    fs::create_directories(root_ / "T");
    std::mt19937 random(1996);
    std::vector<std::string> argv = {"zip", "-q", "-X", archive()};
    for (int i = 0; i < members; ++i) {
      std::string art;
      const int lines = 20 + static_cast<int>(random() % 80);
      for (int line = 0; line < lines; ++line) {
        art += "\x1B[1;3" + std::to_string(random() % 8) + "m";
        for (int x = 0; x < 79; ++x) art += static_cast<char>("\xB0\xB1\xB2\xDB\xDC\xDF  qBX"[random() % 11]);
        art += "\r\n";
      }
      art += "\x1A" "SAUCE00" + std::string(121, ' ');
      char name[64];
      std::snprintf(name, sizeof name, lower_case ? "quorbex-art-collection-%05d.ans" : "ART%05d.ANS", i);
      Write(src / name, art);
      argv.push_back(name);
    }
    for (const char* other : {"VIEWER.EXE", "LOGO.GIF", "SCREEN.PCX", "FILE_ID.DIZ"}) {
      Write(src / other, std::string(4000, 'x'));
      argv.push_back(other);
    }
    const fs::path here = fs::current_path();
    fs::current_path(src);
    const pkunzip::ChildResult zip = pkunzip::RunChild(argv);
    fs::current_path(here);
    if (!zip.started || zip.exit_code != 0) throw std::runtime_error("zip failed");
    fs::remove_all(src);
  }
  ~Pack() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  std::string archive() const { return (root_ / "PACK.ZIP").string(); }
  std::string target() const { return (root_ / "T").string(); }
  void EmptyTarget() const {
    for (const auto& entry : fs::directory_iterator(root_ / "T")) fs::remove_all(entry.path());
  }

 private:
  static void Write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  fs::path root_;
};

const Pack& PackFor(bool lower_case, int members) {
  static std::map<std::pair<bool, int>, std::unique_ptr<Pack>> packs;
  std::unique_ptr<Pack>& pack = packs[{lower_case, members}];
  if (!pack) pack = std::make_unique<Pack>(lower_case, members);
  return *pack;
}

std::vector<std::string> PkunzipCommand(const Pack& pack) {
  return {std::string(QBX_BIN_DIR) + "/pkunzip.exe", "-x*.exe", "-x*.gif", "-x*.pcx", "-x*.jpg", "-x*.bin", "-o",
          pack.archive(), pack.target(), "*.ans"};
}

std::vector<std::string> UnzipCommand(const Pack& pack) {
  return {"unzip", "-qq", "-o", "-j", "-C", pack.archive(), "*.ans", "-d", pack.target()};
}

struct Timing {
  double wall = 1e9;
  double cpu = 1e9;  // user and system time of the command and its children
  long rss_kib = 0;
  void KeepBest(const Timing& run) {
    wall = std::min(wall, run.wall);
    cpu = std::min(cpu, run.cpu);
    rss_kib = std::max(rss_kib, run.rss_kib);
  }
};

// The command's peak resident set, the larger of it and its children's, as
// /usr/bin/time reports it. A run of its own: a child started here shares
// this program's memory until it execs, and the kernel would count this
// program's peak as the child's.
long PeakKib(const Pack& pack, const std::vector<std::string>& argv) {
  pack.EmptyTarget();
  const std::string report = pack.target() + ".rss";
  std::vector<std::string> timed = {"/usr/bin/time", "-f", "%M", "-o", report};
  timed.insert(timed.end(), argv.begin(), argv.end());
  const pkunzip::ChildResult result = pkunzip::RunChild(timed);
  if (!result.started || result.exit_code != 0) throw std::runtime_error(argv[0] + " failed under /usr/bin/time");
  long kib = 0;
  std::ifstream(report) >> kib;
  std::filesystem::remove(report);
  return kib;
}

// Runs the command into an empty target, as the door empties it first.
Timing TimedRun(const Pack& pack, const std::vector<std::string>& argv) {
  pack.EmptyTarget();
  const auto start = std::chrono::steady_clock::now();
  const pkunzip::ChildResult result = pkunzip::RunChild(argv);
  const auto end = std::chrono::steady_clock::now();
  if (!result.started || result.exit_code != 0) throw std::runtime_error(argv[0] + " failed");
  return {std::chrono::duration<double>(end - start).count(), result.cpu_seconds, PeakKib(pack, argv)};
}

void BM_PkunzipOverUnzip(benchmark::State& state) {
  const Pack& pack = PackFor(state.range(0) != 0, static_cast<int>(state.range(1)));
  Timing unzip;
  Timing ours;
  for (auto _ : state) {
    unzip.KeepBest(TimedRun(pack, UnzipCommand(pack)));
    const Timing one = TimedRun(pack, PkunzipCommand(pack));
    ours.KeepBest(one);
    state.SetIterationTime(one.wall);
  }
  state.counters["unzip_wall_ms"] = unzip.wall * 1e3;
  state.counters["pkunzip_wall_ms"] = ours.wall * 1e3;
  state.counters["unzip_cpu_ms"] = unzip.cpu * 1e3;
  state.counters["pkunzip_cpu_ms"] = ours.cpu * 1e3;
  state.counters["wall_ratio"] = ours.wall / unzip.wall;
  state.counters["ratio"] = ours.wall / unzip.wall;
  state.counters["cpu_ratio"] = unzip.cpu > 0 ? ours.cpu / unzip.cpu : 0;
  state.counters["unzip_rss_kib"] = static_cast<double>(unzip.rss_kib);
  state.counters["pkunzip_rss_kib"] = static_cast<double>(ours.rss_kib);
}
// A small pack opens in a few tens of milliseconds, where a busy moment of
// the machine weighs most: more rounds, for a best that is the program's own.
BENCHMARK(BM_PkunzipOverUnzip)
    ->ArgNames({"lower_case", "members"})
    ->ArgsProduct({{0, 1}, {200}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);
BENCHMARK(BM_PkunzipOverUnzip)
    ->ArgNames({"lower_case", "members"})
    ->ArgsProduct({{0, 1}, {5000}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7);

}  // namespace

BENCHMARK_MAIN();
