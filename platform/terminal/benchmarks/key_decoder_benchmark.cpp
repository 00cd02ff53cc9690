// The sysop's keys through the key decoder, a byte at a time as they come in:
// typed text, code page 437 letters typed as UTF-8, and cursor keys. The rate
// is of the bytes fed in.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "key_decoder.h"

namespace {

std::string TypedMebibyte() {
  const std::string burst = "Quorbex p\xC3\xA9tanque \xE2\x94\x80\xE2\x96\x91 \x1B[A\x1B[6~\r";
  std::string typed;
  while (typed.size() < (1u << 20)) typed += burst;
  return typed;
}

void BM_KeyDecodeMebibyte(benchmark::State& state) {
  const std::string typed = TypedMebibyte();
  std::vector<terminal::KeyEvent> keys;
  keys.reserve(typed.size());
  for (auto _ : state) {
    terminal::KeyDecoder decoder;
    keys.clear();
    for (const char c : typed) decoder.Feed(std::string_view(&c, 1), 0, keys);
    benchmark::DoNotOptimize(keys.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * typed.size()));
}
BENCHMARK(BM_KeyDecodeMebibyte)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
