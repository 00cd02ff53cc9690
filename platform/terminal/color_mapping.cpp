#include "color_mapping.h"

#include <array>
#include <cstdlib>
#include <string_view>

namespace terminal {

ColorMode ColorModeFromEnvironment(const char* colorterm, const char* term) {
  const std::string_view ct = colorterm ? colorterm : "";
  if (ct == "truecolor" || ct == "24bit") return ColorMode::kTrueColor;
  const std::string_view t = term ? term : "";
  if (t.find("256color") != std::string_view::npos) return ColorMode::kPalette256;
  return ColorMode::kAnsi16;
}

std::uint8_t Nearest256(vga::Rgb color) {
  static constexpr std::array<int, 6> kCube = {0, 95, 135, 175, 215, 255};
  const int r = ScaleComponent(color.red), g = ScaleComponent(color.green), b = ScaleComponent(color.blue);
  auto distance = [&](int cr, int cg, int cb) {
    return (cr - r) * (cr - r) + (cg - g) * (cg - g) + (cb - b) * (cb - b);
  };
  auto nearest_level = [](int v) {
    int best = 0;
    for (int i = 1; i < 6; ++i)
      if (std::abs(kCube[i] - v) < std::abs(kCube[best] - v)) best = i;
    return best;
  };
  const int ri = nearest_level(r), gi = nearest_level(g), bi = nearest_level(b);
  int best_index = 16 + 36 * ri + 6 * gi + bi;
  int best_distance = distance(kCube[ri], kCube[gi], kCube[bi]);
  for (int i = 0; i < 24; ++i) {
    const int grey = 8 + 10 * i;
    const int d = distance(grey, grey, grey);
    if (d < best_distance) {
      best_distance = d;
      best_index = 232 + i;
    }
  }
  return static_cast<std::uint8_t>(best_index);
}

std::uint8_t AnsiColorOf(int pc_color) {
  static constexpr std::array<std::uint8_t, 8> kPcToAnsi = {0, 4, 2, 6, 1, 5, 3, 7};
  return static_cast<std::uint8_t>(kPcToAnsi[pc_color & 7] + (pc_color & 8));
}

}  // namespace terminal
