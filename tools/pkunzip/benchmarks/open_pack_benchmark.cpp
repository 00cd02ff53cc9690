// Opening a pack: pkunzip.exe with the door's command tail against Info-ZIP
// unzip alone extracting the same members, at 200 and at 5,000 members, with
// names that are already DOS names (upper-case 8.3: the way straight into
// the target) and with long lower-case names (pkunzip.exe leaves every file
// under a new DOS name; unzip alone keeps the long ones, so there the two do
// not do the same job and the page says so). Beside them the small real
// 1990s archives of QBX_ARCHIVE_DIR (every *.ZIP there), whose members are
// DOS names already: the same job on both sides. The goal is a ratio of at
// most 1.1 in wall and in CPU time, and pkunzip.exe's memory flat in the
// member count.
//
// Each iteration runs both commands in turn, so that a busy machine weighs on
// both alike; the counters are the median of the iterations with their
// least and greatest, in the CSV or JSON of Google Benchmark under the
// case's name ("BM_PkunzipOverUnzip/lower_case:<0|1>/members:<200|5000>",
// "BM_RealArchive/<n>", the archive's name its label):
//   <side>_wall_ms, <side>_wall_min_ms, <side>_wall_max_ms   side: unzip, pkunzip
//   <side>_cpu_ms, <side>_cpu_min_ms, <side>_cpu_max_ms
//   wall_ratio, cpu_ratio            of the medians, pkunzip.exe over unzip
//   unzip_rss_kib, pkunzip_rss_kib   peak resident set (pkunzip.exe's run: the larger of it and its unzip)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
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

template <typename Archive>
std::vector<std::string> PkunzipCommand(const Archive& pack) {
  return {std::string(QBX_BIN_DIR) + "/pkunzip.exe", "-x*.exe", "-x*.gif", "-x*.pcx", "-x*.jpg", "-x*.bin", "-o",
          pack.archive(), pack.target(), "*.ans"};
}

template <typename Archive>
std::vector<std::string> UnzipCommand(const Archive& pack) {
  return {"unzip", "-qq", "-o", "-j", "-C", pack.archive(), "*.ans", "-d", pack.target()};
}

struct Timing {
  double wall = 0;
  double cpu = 0;  // user and system time of the command and its children
  long rss_kib = 0;
};

// Every run of one side: the median and the extremes of its times.
class Runs {
 public:
  void Add(const Timing& run) {
    wall_.push_back(run.wall);
    cpu_.push_back(run.cpu);
    rss_kib_ = std::max(rss_kib_, run.rss_kib);
  }
  void Report(benchmark::State& state, const std::string& side) const {
    for (const auto& [kind, values] : {std::pair{"wall", &wall_}, std::pair{"cpu", &cpu_}}) {
      std::vector<double> sorted = *values;
      std::sort(sorted.begin(), sorted.end());
      if (sorted.empty()) continue;
      state.counters[side + "_" + kind + "_ms"] = Median(sorted) * 1e3;
      state.counters[side + "_" + kind + "_min_ms"] = sorted.front() * 1e3;
      state.counters[side + "_" + kind + "_max_ms"] = sorted.back() * 1e3;
    }
    state.counters[side + "_rss_kib"] = static_cast<double>(rss_kib_);
  }
  double MedianWall() const { return MedianOf(wall_); }
  double MedianCpu() const { return MedianOf(cpu_); }

 private:
  static double Median(const std::vector<double>& sorted) {
    const std::size_t n = sorted.size();
    return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  }
  static double MedianOf(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return Median(values);
  }
  std::vector<double> wall_;
  std::vector<double> cpu_;
  long rss_kib_ = 0;
};

// The command's peak resident set, the larger of it and its children's, as
// /usr/bin/time reports it. A run of its own: a child started here shares
// this program's memory until it execs, and the kernel would count this
// program's peak as the child's.
template <typename Archive>
long PeakKib(const Archive& pack, const std::vector<std::string>& argv) {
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
template <typename Archive>
Timing TimedRun(const Archive& pack, const std::vector<std::string>& argv) {
  pack.EmptyTarget();
  const auto start = std::chrono::steady_clock::now();
  const pkunzip::ChildResult result = pkunzip::RunChild(argv);
  const auto end = std::chrono::steady_clock::now();
  if (!result.started || result.exit_code != 0) throw std::runtime_error(argv[0] + " failed");
  return {std::chrono::duration<double>(end - start).count(), result.cpu_seconds, PeakKib(pack, argv)};
}

// Both sides in turn, each iteration, into the same empty target.
void CompareSides(benchmark::State& state, const std::vector<std::string>& unzip_command,
                  const std::vector<std::string>& pkunzip_command, const std::function<Timing(const std::vector<std::string>&)>& run) {
  Runs unzip;
  Runs ours;
  for (auto _ : state) {
    unzip.Add(run(unzip_command));
    const Timing one = run(pkunzip_command);
    ours.Add(one);
    state.SetIterationTime(one.wall);
  }
  unzip.Report(state, "unzip");
  ours.Report(state, "pkunzip");
  state.counters["wall_ratio"] = ours.MedianWall() / unzip.MedianWall();
  state.counters["cpu_ratio"] = unzip.MedianCpu() > 0 ? ours.MedianCpu() / unzip.MedianCpu() : 0;
}

void BM_PkunzipOverUnzip(benchmark::State& state) {
  const Pack& pack = PackFor(state.range(0) != 0, static_cast<int>(state.range(1)));
  CompareSides(state, UnzipCommand(pack), PkunzipCommand(pack),
               [&](const std::vector<std::string>& argv) { return TimedRun(pack, argv); });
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

// The real archives: each opened as the door opens a pack, into a target of
// its own.
class RealArchive {
 public:
  explicit RealArchive(fs::path archive) : archive_(std::move(archive)) {
    std::string error;
    root_ = platform::MakePrivateDirectory((fs::temp_directory_path() / "qbx-real-archive-").string(), error);
    if (root_.empty()) throw std::runtime_error(error);
    fs::create_directories(root_ / "T");
  }
  ~RealArchive() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  std::string archive() const { return archive_.string(); }
  std::string target() const { return (root_ / "T").string(); }
  void EmptyTarget() const {
    for (const auto& entry : fs::directory_iterator(root_ / "T")) fs::remove_all(entry.path());
  }

 private:
  fs::path archive_;
  fs::path root_;
};

std::vector<fs::path> RealArchives() {
  const char* dir = std::getenv("QBX_ARCHIVE_DIR");
  std::vector<fs::path> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(dir ? dir : "../shared/ansi/archives", error)) {
    std::string extension = entry.path().extension().string();
    for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (entry.is_regular_file() && extension == ".ZIP") found.push_back(entry.path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

void BM_RealArchive(benchmark::State& state) {
  const std::vector<fs::path> archives = RealArchives();
  const auto index = static_cast<std::size_t>(state.range(0));
  if (index >= archives.size()) {
    state.SkipWithError("no such archive in QBX_ARCHIVE_DIR");
    for (auto _ : state) {
    }
    return;
  }
  const RealArchive real(archives[index]);
  state.SetLabel(archives[index].filename().string());
  CompareSides(state, UnzipCommand(real), PkunzipCommand(real),
               [&](const std::vector<std::string>& argv) { return TimedRun(real, argv); });
}
// An archive of a few members opens in a millisecond or two: many rounds.
BENCHMARK(BM_RealArchive)->DenseRange(0, 3)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
