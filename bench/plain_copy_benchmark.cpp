// The limit for the door's ShowFile to a socket: the same mebibyte of art
// copied to the same kind of socket (a Unix stream socket pair, drained by a
// reader thread) by plain reads and writes of 64 KiB, as cat does it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string>
#include <thread>

#include "art_sets.h"
#include "private_directory.h"

namespace {

namespace fs = std::filesystem;

// The same mebibyte of real art the door benchmark shows, or of blocks
// without art.
std::string OneMebibyteOfArt() {
  const std::vector<bench::ArtSet> sets = bench::LoadArtSets();
  if (!sets.back().files.empty()) return sets.back().files.front();
  return std::string(1u << 20, '\xDB');
}

void BM_PlainCopyToSocket(benchmark::State& state) {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) {
    state.SkipWithError("no socketpair");
    return;
  }
  std::atomic<std::uint64_t> received{0};
  std::thread reader([&] {
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(pair[1], buffer, sizeof buffer);
      if (n <= 0) break;
      received += static_cast<std::uint64_t>(n);
    }
  });
  std::string error;
  const fs::path dir = platform::MakePrivateDirectory((fs::temp_directory_path() / "plain_copy_").string(), error);
  if (dir.empty()) throw std::runtime_error(error);
  const fs::path file = dir / "big.ans";
  const std::string art = OneMebibyteOfArt();
  std::ofstream(file, std::ios::binary) << art;

  static char buffer[65536];
  for (auto _ : state) {
    const int fd = ::open(file.c_str(), O_RDONLY);
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
      for (ssize_t done = 0; done < n;) {
        const ssize_t w = ::write(pair[0], buffer + done, static_cast<std::size_t>(n - done));
        if (w <= 0) break;
        done += w;
      }
    }
    ::close(fd);
  }
  ::shutdown(pair[0], SHUT_WR);
  reader.join();
  ::close(pair[0]);
  ::close(pair[1]);
  fs::remove_all(dir);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(art.size()));
  state.counters["received_MiB"] = static_cast<double>(received.load()) / (1 << 20);
}
BENCHMARK(BM_PlainCopyToSocket)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
