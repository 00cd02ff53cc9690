// The door's ANSI emulator on each set of real art (art_sets.h): into the
// headless console alone (each file whole, and a byte at a time), beside the
// minimal interpreter of the same subset, and into the console with the sysop's terminal
// screen made from it: a frame captured and encoded every 4 KiB drawn and at
// the end of each file, far more often than a screen refreshed 60 times a
// second needs at this speed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "ansi_emulator.h"
#include "art_sets.h"
#include "console.h"
#include "headless_backend.h"
#include "minimal_ansi_interpreter.h"
#include "screen_encoder.h"
#include "screen_frame.h"
#include "video_memory.h"

namespace {

constexpr std::size_t kBytesPerFrame = 4096;

const bench::ArtSet* SetFor(benchmark::State& state) {
  static const std::vector<bench::ArtSet> sets = bench::LoadArtSets();
  const bench::ArtSet& set = sets[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(set.name);
  if (set.files.empty()) {
    state.SkipWithError(("no " + set.name + " art in " + bench::ArtDirectory()).c_str());
    return nullptr;
  }
  return &set;
}

void Report(benchmark::State& state, const bench::ArtSet& set) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(set.Bytes()));
  state.counters["art_bytes"] = static_cast<double>(set.Bytes());
  state.counters["files"] = static_cast<double>(set.files.size());
}

// Ours from power-on, drawing into the headless console.
void StartEmulator() {
  console::Reset();
  console::InstallBackend(&console::Headless());
  AnsiInit();
}

// Each file handed over whole, as libvterm and the minimal interpreter get it.
void BM_EmulatorHeadless(benchmark::State& state) {
  const bench::ArtSet* set = SetFor(state);
  if (!set) return;
  StartEmulator();
  for (auto _ : state) {
    for (const std::string& file : set->files) AnsiWrite(file);
  }
  benchmark::DoNotOptimize(console::WhereX());
  Report(state, *set);
}

// A byte at a time, as the door draws what it sends to a caller.
void BM_EmulatorByteAtATime(benchmark::State& state) {
  const bench::ArtSet* set = SetFor(state);
  if (!set) return;
  StartEmulator();
  for (auto _ : state) {
    for (const std::string& file : set->files)
      for (char c : file) AnsiWrite(static_cast<std::uint8_t>(c));
  }
  benchmark::DoNotOptimize(console::WhereX());
  Report(state, *set);
}

// How many files of the set leave a screen that the minimal interpreter and
// ours draw differently, both from power-on: the limit does the same job.
int ScreensUnlikeOurs(const bench::ArtSet& set) {
  StartEmulator();
  bench::MinimalAnsiInterpreter interpreter;
  int unlike = 0;
  for (const std::string& file : set.files) {
    AnsiWrite(file);
    interpreter.Write(file);
    if (!std::equal(interpreter.Cells().begin(), interpreter.Cells().end(), video::Memory())) ++unlike;
  }
  return unlike;
}

// The limit: the same subset drawn into a plain cell array.
void BM_MinimalInterpreter(benchmark::State& state) {
  const bench::ArtSet* set = SetFor(state);
  if (!set) return;
  bench::MinimalAnsiInterpreter interpreter;
  for (auto _ : state) {
    for (const std::string& file : set->files) interpreter.Write(file);
    benchmark::DoNotOptimize(interpreter.Cells().data());
  }
  Report(state, *set);
}

// Not timed: whether the limit above draws what ours draws (apart, so that
// counting the limit's instructions counts only its timed work).
void BM_MinimalInterpreterScreensUnlikeOurs(benchmark::State& state) {
  const bench::ArtSet* set = SetFor(state);
  if (!set) return;
  int unlike = 0;
  for (auto _ : state) unlike = ScreensUnlikeOurs(*set);
  state.counters["screens_unlike_ours"] = unlike;
  state.counters["files"] = static_cast<double>(set->files.size());
}

void BM_EmulatorIntoTerminalEncoder(benchmark::State& state) {
  const bench::ArtSet* set = SetFor(state);
  if (!set) return;
  StartEmulator();
  terminal::ScreenEncoder encoder(terminal::ColorMode::kTrueColor);
  std::string out;
  double terminal_bytes = 0;
  auto encode_frame = [&] {
    out.clear();
    encoder.Encode(terminal::CaptureScreen(), out);
    terminal_bytes += static_cast<double>(out.size());
  };
  for (auto _ : state) {
    for (const std::string& file : set->files) {
      for (std::size_t i = 0; i < file.size(); ++i) {
        AnsiWrite(static_cast<std::uint8_t>(file[i]));
        if ((i + 1) % kBytesPerFrame == 0) encode_frame();
      }
      encode_frame();
    }
  }
  Report(state, *set);
  state.counters["terminal_bytes"] = benchmark::Counter(terminal_bytes, benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_EmulatorHeadless)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmulatorByteAtATime)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MinimalInterpreter)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MinimalInterpreterScreensUnlikeOurs)->DenseRange(0, 2)->Iterations(1);
BENCHMARK(BM_EmulatorIntoTerminalEncoder)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
