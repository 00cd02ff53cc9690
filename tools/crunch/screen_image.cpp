#include "screen_image.h"

#include <fstream>
#include <iterator>
#include <vector>

namespace crunch {

ScreenImage LoadBin(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ImageError(path + ": cannot be opened");
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (bytes.size() != kColumns * kRows * 2) {
    throw ImageError(path + ": " + std::to_string(bytes.size()) +
                     " bytes, but an 80x25 screen is 4000 (character and attribute per cell)");
  }
  ScreenImage image;
  for (std::size_t i = 0; i < image.cells.size(); ++i) {
    image.cells[i] = {static_cast<std::uint8_t>(bytes[i * 2]), static_cast<std::uint8_t>(bytes[i * 2 + 1])};
  }
  return image;
}

void SaveBin(const ScreenImage& image, const std::string& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const Cell& cell : image.cells) {
    out.put(static_cast<char>(cell.ch));
    out.put(static_cast<char>(cell.attr));
  }
  out.close();
  if (!out) throw ImageError(path + ": cannot be written");
}

}  // namespace crunch
