// AnsiWrite throughput on real ANSI art drawn into the headless console.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "ansi_emulator.h"
#include "console.h"

namespace {

std::string AllArt() {
  std::string bytes;
  const std::filesystem::path dir = std::filesystem::path(QBX_SHARED_ANSI_DIR) / "art";
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    bytes.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return bytes;
}

void BM_AnsiWriteRealArt(benchmark::State& state) {
  static const std::string art = AllArt();
  if (art.empty()) {
    state.SkipWithError("no ANSI art in " QBX_SHARED_ANSI_DIR "/art");
    return;
  }
  console::Reset();
  AnsiInit();
  for (auto _ : state) {
    for (char c : art) AnsiWrite(static_cast<std::uint8_t>(c));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(art.size()));
  state.counters["art_bytes"] = static_cast<double>(art.size());
}
BENCHMARK(BM_AnsiWriteRealArt)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
