// Opening a pack of 200 ANSI files: pkunzip.exe with the door's command tail
// against Info-ZIP unzip alone extracting the same members. The goal is a
// ratio of at most 1.2: the staging directory, the DOS names and the checks
// may cost a fifth on top of the extraction itself.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "child_runner.h"

namespace {

namespace fs = std::filesystem;

// A pack like those of the time: 200 ANSI files of 2 to 12 KiB with SAUCE
// records, deflated, beside a few pictures and programs. With `lower_case`
// names (as a Unix zip of the same files would store them) pkunzip.exe has
// to rename every file and takes the way through its staging directory.
class Pack {
 public:
  explicit Pack(bool lower_case) {
    std::string pattern = (fs::temp_directory_path() / "qbx-open-pack-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    const fs::path src = root_ / "src";
    fs::create_directories(src);
    fs::create_directories(root_ / "T");
    std::mt19937 random(1996);
    std::vector<std::string> argv = {"zip", "-q", "-X", (root_ / "PACK200.ZIP").string()};
    for (int i = 0; i < 200; ++i) {
      std::string art;
      const int lines = 20 + static_cast<int>(random() % 80);
      for (int line = 0; line < lines; ++line) {
        art += "\x1B[1;3" + std::to_string(random() % 8) + "m";
        for (int x = 0; x < 79; ++x) art += static_cast<char>("\xB0\xB1\xB2\xDB\xDC\xDF  qBX"[random() % 11]);
        art += "\r\n";
      }
      art += "\x1A" "SAUCE00" + std::string(121, ' ');
      char name[16];
      std::snprintf(name, sizeof name, lower_case ? "art%03d.ans" : "ART%03d.ANS", i);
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
  }
  ~Pack() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  std::string archive() const { return (root_ / "PACK200.ZIP").string(); }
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

const Pack& ThePack() {
  static const Pack pack(false);
  return pack;
}

const Pack& TheLowerCasePack() {
  static const Pack pack(true);
  return pack;
}

std::vector<std::string> PkunzipCommand(const Pack& pack) {
  return {std::string(QBX_BIN_DIR) + "/pkunzip.exe", "-x*.exe", "-x*.gif", "-x*.pcx", "-x*.jpg", "-x*.bin", "-o",
          pack.archive(), pack.target(), "*.ans"};
}

std::vector<std::string> UnzipCommand(const Pack& pack) {
  return {"unzip", "-qq", "-o", "-j", "-C", pack.archive(), "*.ans", "-d", pack.target()};
}

double ChildrenCpuSeconds() {
  struct rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Timing {
  double wall = 0;
  double cpu = 0;  // user and system time of the command and its children
};

// Runs the command into an empty target, as the door empties it first.
Timing TimedRun(const Pack& pack, const std::vector<std::string>& argv) {
  pack.EmptyTarget();
  const double cpu_start = ChildrenCpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  const pkunzip::ChildResult result = pkunzip::RunChild(argv);
  const auto end = std::chrono::steady_clock::now();
  if (!result.started || result.exit_code != 0) throw std::runtime_error(argv[0] + " failed");
  return {std::chrono::duration<double>(end - start).count(), ChildrenCpuSeconds() - cpu_start};
}

void BM_UnzipAlone(benchmark::State& state) {
  const Pack& pack = ThePack();
  for (auto _ : state) state.SetIterationTime(TimedRun(pack, UnzipCommand(pack)).wall);
}
BENCHMARK(BM_UnzipAlone)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Pkunzip(benchmark::State& state) {
  const Pack& pack = ThePack();
  for (auto _ : state) state.SetIterationTime(TimedRun(pack, PkunzipCommand(pack)).wall);
}
BENCHMARK(BM_Pkunzip)->UseManualTime()->Unit(benchmark::kMillisecond);

// Both in turn, so that a busy machine weighs on both alike. "ratio" is
// pkunzip.exe's wall time over unzip's; "cpu_ratio" the same for the user
// and system time they use, which other work on the machine disturbs less.
void BM_PkunzipOverUnzip(benchmark::State& state) {
  const Pack& pack = state.range(0) ? TheLowerCasePack() : ThePack();
  Timing unzip;
  Timing ours;
  for (auto _ : state) {
    const Timing theirs = TimedRun(pack, UnzipCommand(pack));
    const Timing one = TimedRun(pack, PkunzipCommand(pack));
    unzip.wall += theirs.wall;
    unzip.cpu += theirs.cpu;
    ours.wall += one.wall;
    ours.cpu += one.cpu;
    state.SetIterationTime(one.wall);
  }
  state.counters["ratio"] = unzip.wall > 0 ? ours.wall / unzip.wall : 0;
  state.counters["cpu_ratio"] = unzip.cpu > 0 ? ours.cpu / unzip.cpu : 0;
}
BENCHMARK(BM_PkunzipOverUnzip)
    ->ArgName("lower_case")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
