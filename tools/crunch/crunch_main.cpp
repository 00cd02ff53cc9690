// qbx_crunch SOURCE.bin BYTES ARRAY OUTPUT.cpp
// Crunches an 80x25 .bin screen into exactly BYTES bytes and writes them as
// the array ARRAY in OUTPUT.cpp. The decoded result is checked against the
// source before anything is written.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "crunch_encoder.h"
#include "crunched_screens.h"
#include "generated_source.h"
#include "screen_image.h"
#include "video_memory.h"

namespace {

constexpr std::uint8_t kSentinel = 0xB1;

// Decodes with the program's own decoder over a screen of sentinel cells and
// compares every drawn cell with the source and every other cell with the sentinel.
bool RoundTrips(const std::vector<std::uint8_t>& bytes, const crunch::ScreenImage& image) {
  std::memset(video::Memory(), kSentinel, video::kSize);
  DecodeCrunched(bytes.data(), 1, 1, static_cast<std::uint16_t>(bytes.size()));
  for (int row = 1; row <= crunch::kRows; ++row) {
    for (int column = 1; column <= crunch::kColumns; ++column) {
      const crunch::Cell want = image.At(column, row) == crunch::kNotDrawn ? crunch::Cell{kSentinel, kSentinel}
                                                                            : image.At(column, row);
      if (video::Char(column, row) != want.ch || video::Attr(column, row) != want.attr) return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: qbx_crunch SOURCE.bin BYTES ARRAY OUTPUT.cpp\n");
    return 2;
  }
  const std::string source = argv[1], array_name = argv[3], output = argv[4];
  std::size_t target = 0;
  const char* end = argv[2] + std::strlen(argv[2]);
  if (auto [p, ec] = std::from_chars(argv[2], end, target); ec != std::errc{} || p != end || target == 0 ||
                                                            target > 0xFFFF) {
    std::fprintf(stderr, "qbx_crunch: %s is not a byte count (1-65535)\n", argv[2]);
    return 2;
  }
  try {
    const crunch::ScreenImage image = crunch::LoadBin(source);
    const crunch::CrunchRange range = crunch::CrunchedSizes(image);
    const std::vector<std::uint8_t> bytes = crunch::Crunch(image, target);
    if (!RoundTrips(bytes, image)) {
      std::fprintf(stderr, "qbx_crunch: %s: the crunched bytes do not decode to the source\n", source.c_str());
      return 1;
    }
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out << crunch::GeneratedSource(bytes, array_name, source);
    out.close();
    if (!out) {
      std::fprintf(stderr, "qbx_crunch: %s cannot be written\n", output.c_str());
      return 1;
    }
    std::printf("%s: %zu bytes (the art takes %zu to %zu) -> %s\n", source.c_str(), bytes.size(), range.smallest,
                range.largest, output.c_str());
  } catch (const std::runtime_error& e) {
    std::fprintf(stderr, "qbx_crunch: %s: %s\n", source.c_str(), e.what());
    return 1;
  }
  return 0;
}
