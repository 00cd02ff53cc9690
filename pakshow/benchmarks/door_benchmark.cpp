// The door's two heavy paths: a 1 MiB ANSI file shown through the real FOSSIL
// driver to a socket (pausing off), and the file list of 200 rows with SAUCE.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "ansi_emulator.h"
#include "art_sets.h"
#include "console.h"
#include "headless_backend.h"
#include "door_console.h"
#include "door_state.h"
#include "file_utils.h"
#include "open_pack.h"
#include "private_directory.h"

namespace {

namespace fs = std::filesystem;

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The mebibyte of real art the plain copy benchmark sends too (art_sets.h),
// or made-up lines of art when there is none.
std::string OneMebibyteOfArt() {
  const std::vector<bench::ArtSet> sets = bench::LoadArtSets();
  if (!sets.back().files.empty()) return sets.back().files.front();
  std::string art;
  for (int i = 0; i < 1000; ++i) art += "\x1B[1;3" + std::to_string(i % 8) + "m\xDB\xDB\xB1\xB0 line of art\r\n";
  std::string out;
  while (out.size() < (1u << 20)) out += art;
  out.resize(1u << 20);
  return out;
}

fs::path ScratchDir() {
  std::string error;
  const std::string dir = platform::MakePrivateDirectory((fs::temp_directory_path() / "door_bench_").string(), error);
  if (dir.empty()) throw std::runtime_error(error);
  return dir;
}

// The caller at the other end of a socket pair, reading everything; set up
// once, since the driver keeps the port it opened for the whole run.
struct SocketCaller {
  SocketCaller() {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return;
    ::setenv("FOSSIL_COM1", ("fd:" + std::to_string(pair[0])).c_str(), 1);
    std::thread([this] {
      char buffer[65536];
      for (;;) {
        const ssize_t n = ::read(pair[1], buffer, sizeof buffer);
        if (n <= 0) break;
        received += static_cast<std::uint64_t>(n);
      }
    }).detach();
    ok = true;
  }
  int pair[2] = {-1, -1};
  std::atomic<std::uint64_t> received{0};
  bool ok = false;
};

void BM_ShowFileToSocket(benchmark::State& state) {
  static SocketCaller caller;
  if (!caller.ok) {
    state.SkipWithError("no socketpair");
    return;
  }
  const fs::path dir = ScratchDir();
  const fs::path file = dir / "big.ans";
  const std::string art = OneMebibyteOfArt();
  WriteFile(file, art);

  console::Reset();
  console::InstallBackend(&console::Headless());
  AnsiInit();
  SetPort(1);
  InitDriver();
  const std::uint64_t before = caller.received;
  for (auto _ : state) {
    ShowFile(String255(file.string()), 0, 0);
    FlushToCaller();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(art.size()));
  state.counters["received_MiB"] = static_cast<double>(caller.received - before) / (1 << 20);
  fs::remove_all(dir);
}
BENCHMARK(BM_ShowFileToSocket)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BuildFileListOf200WithSauce(benchmark::State& state) {
  const fs::path dir = ScratchDir();
  for (int i = 0; i < 200; ++i) {
    std::string sauce(128, ' ');
    sauce.replace(0, 7, "SAUCE00");
    sauce.replace(7, 12, "Title " + std::to_string(1000 + i));
    sauce.replace(42, 11, "Author " + std::to_string(1000 + i));
    sauce[104] = 1;  // one comment line, so the comment block is read too
    char name[16];
    std::snprintf(name, sizeof name, "ART%05d.ANS", i);
    WriteFile(dir / name, std::string(4000, 'x') + "\x1A" "COMNT" + std::string(64, 'c') + sauce);
  }
  Door.extraction_directory = dir.string();
  static FileList list;
  for (auto _ : state) {
    BuildFileList(list);
    benchmark::DoNotOptimize(list);
  }
  state.counters["rows"] = 200;
  fs::remove_all(dir);
}
BENCHMARK(BM_BuildFileListOf200WithSauce)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
