#include "video_memory.h"

#include <cstring>

namespace video {
namespace {
std::uint8_t memory[kSize];
}  // namespace

std::uint8_t* Memory() { return memory; }

void Clear() {
  for (std::size_t i = 0; i < kSize; i += 2) {
    memory[i] = ' ';
    memory[i + 1] = 0x07;
  }
}

}  // namespace video

namespace video {
namespace {
// The screen is powered on blank: spaces in light grey on black.
const bool initialised = (Clear(), true);
}  // namespace
}  // namespace video
