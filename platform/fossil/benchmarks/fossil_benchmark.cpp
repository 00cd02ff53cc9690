// What the driver costs: write calls for a mebibyte of output, the CPU share
// of a door waiting for a key, and how soon a key is seen while it waits.
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "environment_driver.h"
#include "event_loop.h"
#include "utf8_codec.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::int16_t kPort = 0;

// A socket pair with the driver on one end through FOSSIL_COM1=fd:<N>.
struct Connected {
  Connected() {
    int ends[2];
    socketpair(AF_UNIX, SOCK_STREAM, 0, ends);
    door = ends[0];
    peer = ends[1];
    setenv("FOSSIL_COM1", ("fd:" + std::to_string(door)).c_str(), 1);
    driver.Call(fossil::kInitialize, 0, kPort);
  }
  ~Connected() {
    close(peer);
    close(door);
    unsetenv("FOSSIL_COM1");
  }
  int door = -1;
  int peer = -1;
  fossil::EnvironmentDriver driver;
};

double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// 1 MiB through 01h, each byte followed by a status request as the door does.
void BM_TransmitMebibyte(benchmark::State& state) {
  Connected link;
  std::atomic<bool> done{false};
  std::thread reader([&] {
    char buffer[65536];
    while (!done.load()) {
      pollfd entry{link.peer, POLLIN, 0};
      if (poll(&entry, 1, 10) == 1 && read(link.peer, buffer, sizeof buffer) <= 0) break;
    }
  });
  constexpr std::size_t kSize = 1 << 20;
  std::uint64_t writes = 0;
  for (auto _ : state) {
    fossil::ResetCounters();
    for (std::size_t i = 0; i < kSize; ++i) {
      link.driver.Call(fossil::kTransmit, static_cast<std::uint8_t>(i), kPort);
      link.driver.Call(fossil::kStatus, 0, kPort);
    }
    link.driver.FlushTransmit();
    writes += fossil::Counters().writes;
  }
  done = true;
  reader.join();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
  state.counters["writes_per_KiB"] = static_cast<double>(writes) / static_cast<double>(state.iterations() * 1024);
}
BENCHMARK(BM_TransmitMebibyte)->Unit(benchmark::kMillisecond);

// The end of a window as a deadline on the loop, as the door's time limit
// is one: an idle port sleeps until it.
class WindowEnd : public platform::EventSource {
 public:
  explicit WindowEnd(std::uint64_t at_ms) : at_ms_(at_ms) { platform::Loop().Add(this); }
  ~WindowEnd() override { platform::Loop().Remove(this); }
  std::optional<std::uint64_t> Deadline() const override { return at_ms_; }
  void OnDeadline(std::uint64_t /*now_ms*/) override { at_ms_.reset(); }

 private:
  std::optional<std::uint64_t> at_ms_;
};

// A door at a key wait: status requests back to back for half a second with
// nothing arriving; the half second ends at a deadline on the loop.
// cpu_percent is the share of one core it used.
void BM_IdleStatusPolling(benchmark::State& state) {
  Connected link;
  double cpu = 0;
  double wall = 0;
  std::uint64_t requests = 0;
  for (auto _ : state) {
    const double cpu_start = ProcessCpuSeconds();
    const auto wall_start = Clock::now();
    const WindowEnd window_end(platform::MonotonicMs() + 500);
    while (Clock::now() - wall_start < std::chrono::milliseconds(500)) {
      link.driver.Call(fossil::kStatus, 0, kPort);
      ++requests;
    }
    cpu += ProcessCpuSeconds() - cpu_start;
    wall += std::chrono::duration<double>(Clock::now() - wall_start).count();
  }
  state.counters["cpu_percent"] = 100.0 * cpu / wall;
  state.counters["requests_per_s"] = static_cast<double>(requests) / wall;
}
BENCHMARK(BM_IdleStatusPolling)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();

// How long after the caller's key the waiting door's status shows it.
void BM_KeyLatencyWhileIdle(benchmark::State& state) {
  Connected link;
  double total = 0;
  double worst = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Just enough requests that find nothing for the next one to wait: more
    // would each wait until something happens.
    for (int i = 0; i < fossil::ComPort::kIdleRequestsBeforeWaiting; ++i) {
      link.driver.Call(fossil::kStatus, 0, kPort);
    }
    std::atomic<std::int64_t> sent_at{0};
    std::thread caller([&] {
      std::this_thread::sleep_for(std::chrono::microseconds(1000 + std::rand() % 5000));
      sent_at = Clock::now().time_since_epoch().count();
      send(link.peer, "k", 1, 0);
    });
    state.ResumeTiming();
    while (!(link.driver.Call(fossil::kStatus, 0, kPort) & fossil::kStatusDataReady)) {
    }
    const auto seen = Clock::now().time_since_epoch().count();
    caller.join();
    link.driver.Call(fossil::kReceive, 0, kPort);
    const double latency = static_cast<double>(seen - sent_at.load()) / 1e6;  // ms
    total += latency;
    worst = std::max(worst, latency);
  }
  state.counters["mean_ms"] = total / static_cast<double>(state.iterations());
  state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_KeyLatencyWhileIdle)->Iterations(200)->Unit(benchmark::kMillisecond);

// A mebibyte of ANSI art (colour changes, blocks and text) through the UTF-8
// codec one byte at a time, as the transmit path calls it, and the UTF-8
// back. The rates are of the bytes fed in.
std::string ArtMebibyte() {
  const std::string row = "\x1b[1;33;40m\xdb\xdb\xb2\xb1\xb0 Quorbex \xc9\xcd\xcd\xbb\x1b[0m\r\n";
  std::string art = "\x1b[2J";
  while (art.size() < (1u << 20)) art += row;
  return art;
}

void BM_Utf8EncodeMebibyte(benchmark::State& state) {
  const std::string art = ArtMebibyte();
  std::uint8_t out[fossil::Utf8Codec::kMaxEncoded];
  for (auto _ : state) {
    fossil::Utf8Codec codec;
    std::size_t sent = 0;
    for (const char c : art) sent += codec.Encode(static_cast<std::uint8_t>(c), out);
    benchmark::DoNotOptimize(sent);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * art.size()));
}
BENCHMARK(BM_Utf8EncodeMebibyte)->Unit(benchmark::kMillisecond);

void BM_Utf8DecodeMebibyte(benchmark::State& state) {
  const std::string art = ArtMebibyte();
  std::string utf8;
  {
    fossil::Utf8Codec codec;
    std::uint8_t out[fossil::Utf8Codec::kMaxEncoded];
    for (const char c : art) utf8.append(reinterpret_cast<const char*>(out), codec.Encode(static_cast<std::uint8_t>(c), out));
  }
  std::string decoded(utf8.size(), '\0');
  for (auto _ : state) {
    fossil::Utf8Codec codec;
    std::size_t got = 0;
    for (std::size_t at = 0; at < utf8.size(); at += 4096) {  // reads of 4 KiB
      const std::size_t size = std::min<std::size_t>(4096, utf8.size() - at);
      got += codec.Decode(reinterpret_cast<const std::uint8_t*>(utf8.data() + at), size,
                          reinterpret_cast<std::uint8_t*>(decoded.data()));
    }
    benchmark::DoNotOptimize(got);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * utf8.size()));
}
BENCHMARK(BM_Utf8DecodeMebibyte)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
