// libvterm on the same real ANSI art as the door's emulator benchmark, into
// a screen of 25 rows of 80 cells that it keeps itself, with the art's bytes
// taken as 8-bit characters (code page 437 art is not UTF-8).
#include <benchmark/benchmark.h>

extern "C" {
#include <vterm.h>
}

#include <string>

#include "art_bytes.h"

namespace {

void BM_LibvtermRealArt(benchmark::State& state) {
  static const std::string art = bench::AllArt();
  if (art.empty()) {
    state.SkipWithError("no ANSI art in " QBX_SHARED_ANSI_DIR "/art");
    return;
  }
  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 0);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  for (auto _ : state) vterm_input_write(vt, art.data(), art.size());
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen, VTermPos{24, 79}, &cell);
  benchmark::DoNotOptimize(cell);
  vterm_free(vt);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(art.size()));
  state.counters["art_bytes"] = static_cast<double>(art.size());
}
BENCHMARK(BM_LibvtermRealArt)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
