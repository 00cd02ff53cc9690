// libvterm on the same sets of real art as the door's emulator (art_sets.h),
// into a screen of 25 rows of 80 cells that it keeps itself, with the art's
// bytes taken as 8-bit characters (code page 437 art is not UTF-8).
#include <benchmark/benchmark.h>

extern "C" {
#include <vterm.h>
}

#include <string>

#include "art_sets.h"

namespace {

void BM_Libvterm(benchmark::State& state) {
  static const std::vector<bench::ArtSet> sets = bench::LoadArtSets();
  const bench::ArtSet& set = sets[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(set.name);
  if (set.files.empty()) {
    state.SkipWithError(("no " + set.name + " art in " + bench::ArtDirectory()).c_str());
    return;
  }
  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 0);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  for (auto _ : state) {
    for (const std::string& file : set.files) vterm_input_write(vt, file.data(), file.size());
  }
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen, VTermPos{24, 79}, &cell);
  benchmark::DoNotOptimize(cell);
  vterm_free(vt);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(set.Bytes()));
  state.counters["art_bytes"] = static_cast<double>(set.Bytes());
  state.counters["files"] = static_cast<double>(set.files.size());
}
BENCHMARK(BM_Libvterm)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
