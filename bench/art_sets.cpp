#include "art_sets.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace bench {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kLargeFileBytes = 1u << 20;

std::string ReadUpToEndOfFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return bytes.substr(0, bytes.find('\x1A'));
}

// The numeric parameters of a CSI sequence, missing ones as 0.
std::vector<int> Parameters(std::string_view body) {
  std::vector<int> values(1, 0);
  for (char c : body) {
    if (c == ';') {
      values.push_back(0);
    } else if (c >= '0' && c <= '9') {
      values.back() = std::min(values.back() * 10 + (c - '0'), 10000);
    }
  }
  return values;
}

}  // namespace

std::size_t ArtSet::Bytes() const {
  std::size_t bytes = 0;
  for (const std::string& file : files) bytes += file.size();
  return bytes;
}

std::string ArtDirectory() {
  const char* dir = std::getenv("QBX_ART_DIR");
  return dir && *dir ? dir : QBX_SHARED_ANSI_DIR "/art";
}

std::size_t FirstScreenLength(std::string_view art) {
  int column = 1, row = 1;
  auto line_feed = [&] { return ++row > 25; };
  for (std::size_t i = 0; i < art.size(); ++i) {
    const char c = art[i];
    if (c == '\x1B' && i + 1 < art.size() && art[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < art.size() && ((art[end] >= '0' && art[end] <= '9') || art[end] == ';')) ++end;
      if (end == art.size()) break;
      const std::vector<int> p = Parameters(art.substr(i + 2, end - i - 2));
      const int n = std::max(p[0], 1);
      switch (art[end]) {
        case 'A': row = std::max(row - n, 1); break;
        case 'B': row = std::min(row + n, 25); break;
        case 'C': column = std::min(column + n, 80); break;
        case 'D': column = std::max(column - n, 1); break;
        case 'H': case 'f':
          if (p[0] <= 25 && (p.size() < 2 || p[1] <= 80)) row = std::max(p[0], 1);
          break;
        case 'J':
          if (p[0] == 2) row = column = 1;
          break;
        default: break;
      }
      i = end;
    } else if (c == '\n') {
      if (line_feed()) return i;
    } else if (c == '\r') {
      column = 1;
    } else if (c == '\f' || c == '\v') {
      row = column = 1;
    } else if (c == '\b') {
      column = std::max(column - 1, 1);
    } else if (c != '\a' && c != '\x1B' && ++column > 80) {
      column = 1;
      if (line_feed()) return i;
    }
  }
  return std::string_view::npos;
}

std::vector<ArtSet> LoadArtSets() {
  std::vector<fs::path> paths;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(ArtDirectory(), ec))
    if (entry.is_regular_file()) paths.push_back(entry.path());
  std::sort(paths.begin(), paths.end());
  std::vector<ArtSet> sets = {{"short", {}}, {"scrolling", {}}, {"large", {}}};
  std::string all;
  for (const fs::path& path : paths) {
    std::string art = ReadUpToEndOfFile(path);
    if (art.empty()) continue;
    all += art;
    const std::size_t first_screen = FirstScreenLength(art);
    if (first_screen > 0) sets[0].files.push_back(art.substr(0, first_screen));
    if (first_screen != std::string::npos) sets[1].files.push_back(std::move(art));
  }
  if (!all.empty()) {
    std::string large;
    while (large.size() < kLargeFileBytes) large += all;
    large.resize(kLargeFileBytes);
    sets[2].files.push_back(std::move(large));
  }
  return sets;
}

}  // namespace bench
