#include "screen_image.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

namespace crunch {
namespace {

constexpr std::size_t kScreenBytes = kColumns * kRows * 2;
constexpr std::size_t kSauceBytes = 128;
constexpr std::size_t kCommentLineBytes = 64;
constexpr char kEndOfFile = 0x1A;
constexpr std::uint8_t kBinaryText = 5;

void PutField(std::string& record, std::size_t offset, std::size_t width, const std::string& text) {
  record.replace(offset, width, text.substr(0, width) + std::string(width - std::min(width, text.size()), ' '));
}

// The bytes before a SAUCE record and its comment block, if the file has one.
std::vector<char> ScreenPart(std::vector<char> bytes, const std::string& path) {
  if (bytes.size() < kSauceBytes) return bytes;
  const std::size_t sauce = bytes.size() - kSauceBytes;
  if (std::string(bytes.begin() + sauce, bytes.begin() + sauce + 7) != "SAUCE00") return bytes;
  const auto data_type = static_cast<std::uint8_t>(bytes[sauce + 94]);
  const auto width = static_cast<std::uint8_t>(bytes[sauce + 95]) * 2;
  if (data_type == kBinaryText && width != kColumns) {
    throw ImageError(path + ": its SAUCE record makes it " + std::to_string(width) + " columns wide, not 80");
  }
  std::size_t end = sauce;
  const std::size_t comment_lines = static_cast<std::uint8_t>(bytes[sauce + 104]);
  const std::size_t comments = 5 + comment_lines * kCommentLineBytes;
  if (comment_lines > 0 && end >= comments && std::string(bytes.begin() + end - comments, bytes.begin() + end - comments + 5) == "COMNT") {
    end -= comments;
  }
  if (end > 0 && bytes[end - 1] == kEndOfFile) --end;
  bytes.resize(end);
  return bytes;
}

}  // namespace

ScreenImage LoadBin(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ImageError(path + ": cannot be opened");
  const std::vector<char> bytes =
      ScreenPart({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}, path);
  if (bytes.size() != kScreenBytes) {
    throw ImageError(path + ": " + std::to_string(bytes.size()) +
                     " bytes of screen, but an 80x25 screen is 4000 (character and attribute per cell)");
  }
  ScreenImage image;
  for (std::size_t i = 0; i < image.cells.size(); ++i) {
    image.cells[i] = {static_cast<std::uint8_t>(bytes[i * 2]), static_cast<std::uint8_t>(bytes[i * 2 + 1])};
  }
  return image;
}

void SaveBin(const ScreenImage& image, const ScreenCredits& credits, const std::string& path) {
  std::string out;
  for (const Cell& cell : image.cells) {
    out += static_cast<char>(cell.ch);
    out += static_cast<char>(cell.attr);
  }
  std::string sauce(kSauceBytes, '\0');
  sauce.replace(0, 7, "SAUCE00");
  PutField(sauce, 7, 35, credits.title);
  PutField(sauce, 42, 20, credits.author);
  PutField(sauce, 62, 20, credits.group);
  PutField(sauce, 82, 8, credits.date);
  for (int i = 0; i < 4; ++i) sauce[90 + i] = static_cast<char>((kScreenBytes >> (8 * i)) & 0xFF);
  sauce[94] = static_cast<char>(kBinaryText);
  sauce[95] = static_cast<char>(kColumns / 2);
  out += kEndOfFile;
  out += sauce;

  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << out;
  file.close();
  if (!file) throw ImageError(path + ": cannot be written");
}

}  // namespace crunch
