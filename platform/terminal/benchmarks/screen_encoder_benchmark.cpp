// What the terminal gets for the screens the programs draw most: an unchanged
// redraw (the menu redraws its backdrop on every key), one changed row, a
// full repaint, a fade step. "bytes" is what one frame writes.
#include <benchmark/benchmark.h>

#include <string>

#include "sample_frames.h"
#include "screen_encoder.h"

namespace {

using terminal::ColorMode;
using terminal::ScreenEncoder;
using terminal::ScreenFrame;

void UnchangedRedraw(benchmark::State& state) {
  ScreenEncoder encoder(ColorMode::kTrueColor);
  const ScreenFrame frame = terminal_testing::BusyFrame();
  std::string out;
  encoder.Encode(frame, out);
  for (auto _ : state) {
    out.clear();
    encoder.Encode(frame, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(out.size());
}

void OneRowChange(benchmark::State& state) {
  ScreenEncoder encoder(ColorMode::kTrueColor);
  ScreenFrame frames[2] = {terminal_testing::BusyFrame(), terminal_testing::BusyFrame()};
  terminal_testing::PutText(frames[1], 8, 3, std::string(65, '\xDB'), 0x1F);
  std::string out;
  encoder.Encode(frames[0], out);
  std::size_t bytes = 0;
  int which = 1;
  for (auto _ : state) {
    out.clear();
    encoder.Encode(frames[which], out);
    bytes = out.size();
    which = 1 - which;
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

void FullRepaint(benchmark::State& state) {
  ScreenEncoder encoder(static_cast<ColorMode>(state.range(0)));
  const ScreenFrame frame = terminal_testing::BusyFrame();
  std::string out;
  for (auto _ : state) {
    out.clear();
    encoder.Invalidate();
    encoder.Encode(frame, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(out.size());
}

void FadeStep(benchmark::State& state) {
  ScreenEncoder encoder(ColorMode::kTrueColor);
  ScreenFrame frame = terminal_testing::BusyFrame();
  std::string out;
  encoder.Encode(frame, out);
  int level = 63;
  for (auto _ : state) {
    level = level == 0 ? 63 : level - 1;
    for (int c = 0; c < 16; ++c) {
      const vga::Rgb full = terminal_testing::kStandardColors[c];
      frame.colors[static_cast<std::size_t>(c)] = vga::Rgb{static_cast<std::uint8_t>(full.red * level / 63),
                                                           static_cast<std::uint8_t>(full.green * level / 63),
                                                           static_cast<std::uint8_t>(full.blue * level / 63)};
    }
    out.clear();
    encoder.Encode(frame, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(out.size());
}

BENCHMARK(UnchangedRedraw);
BENCHMARK(OneRowChange);
BENCHMARK(FullRepaint)
    ->Arg(static_cast<int>(ColorMode::kTrueColor))
    ->Arg(static_cast<int>(ColorMode::kPalette256))
    ->Arg(static_cast<int>(ColorMode::kAnsi16));
BENCHMARK(FadeStep);

}  // namespace

BENCHMARK_MAIN();
