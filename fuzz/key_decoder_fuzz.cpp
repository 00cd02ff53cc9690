// Arbitrary bytes from a terminal's keyboard, arriving in bursts at
// arbitrary moments: every key is one the programs know (an ordinary key is
// never 0, an extended key is a PC scan code), no byte gives more than one
// key, nothing waits past its deadline, and bursts that come in at the same
// moment decode as if they had come in one read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>
#include <vector>

#include "key_decoder.h"

namespace {

using terminal::KeyEvent;

const std::set<std::uint8_t> kScanCodes = {59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 133, 134,
                                           71, 72, 73, 75, 77, 79, 80, 81, 82, 83};

void CheckKeys(const std::vector<KeyEvent>& keys) {
  for (const KeyEvent& key : keys) {
    switch (key.kind) {
      case KeyEvent::Kind::kKey:
        if (key.code == 0) std::abort();
        break;
      case KeyEvent::Kind::kExtended:
        if (kScanCodes.count(key.code) == 0) std::abort();
        break;
      case KeyEvent::Kind::kBreak:
        break;
    }
  }
}

}  // namespace

// Input: bursts of [gap in ms][length][bytes...].
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  terminal::KeyDecoder timed;
  terminal::KeyDecoder at_once;
  std::vector<KeyEvent> timed_keys;
  std::vector<KeyEvent> burst_keys;
  std::vector<KeyEvent> at_once_keys;
  std::uint64_t now = 1000;
  std::size_t fed = 0;
  std::size_t at = 0;
  while (at + 2 <= size) {
    const std::uint64_t gap = data[at];
    const std::size_t length = std::min<std::size_t>(data[at + 1] % 16, size - at - 2);
    const std::string_view bytes(reinterpret_cast<const char*>(data + at + 2), length);
    at += 2 + length;
    fed += length;

    now += gap;
    if (const auto deadline = timed.Deadline(); deadline && *deadline < now) {
      // A poll loop ticks at the deadline; what it gives is then due.
      timed.Tick(*deadline, timed_keys);
      if (timed.Deadline()) std::abort();
    }
    timed.Feed(bytes, now, timed_keys);
    if (const auto deadline = timed.Deadline(); deadline && *deadline != now + terminal::KeyDecoder::kEscapeWaitMs)
      std::abort();

    // The same bytes in one piece and in single bytes at one moment.
    terminal::KeyDecoder single;
    std::vector<KeyEvent> single_keys;
    for (char c : bytes) single.Feed(std::string_view(&c, 1), 5, single_keys);
    single.Finish(single_keys);
    burst_keys.clear();
    at_once.Reset();
    at_once.Feed(bytes, 5, burst_keys);
    at_once.Finish(burst_keys);
    if (single_keys != burst_keys) std::abort();
    if (burst_keys.size() > bytes.size()) std::abort();
    at_once_keys.insert(at_once_keys.end(), burst_keys.begin(), burst_keys.end());
  }
  timed.Finish(timed_keys);
  if (timed.Deadline()) std::abort();
  if (timed_keys.size() > fed) std::abort();
  CheckKeys(timed_keys);
  CheckKeys(at_once_keys);
  return 0;
}
