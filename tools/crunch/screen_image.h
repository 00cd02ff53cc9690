// An 80x25 screen as an ANSI editor keeps it in a .bin file: 4000 bytes,
// character then attribute for each cell, row by row, optionally followed by
// a SAUCE record (which tells editors that the screen is 80 columns wide,
// not the 160 they assume for a bare .bin). A cell holding
// character 0 in attribute 0 is "not drawn": the crunched screen leaves it
// as it was, which is how the free areas of a stored screen are marked.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "text_cell.h"
#include "video_memory.h"

namespace crunch {

constexpr int kColumns = video::kColumns;
constexpr int kRows = video::kRows;

using Cell = art::Cell;
constexpr Cell kNotDrawn{0, 0};

struct ScreenImage {
  std::array<Cell, kColumns * kRows> cells{};  // all not drawn

  Cell& At(int column, int row) { return cells.at((row - 1) * kColumns + (column - 1)); }
  const Cell& At(int column, int row) const { return cells.at((row - 1) * kColumns + (column - 1)); }
};

struct ImageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What the SAUCE record of a saved screen names.
struct ScreenCredits {
  std::string title;   // at most 35 characters
  std::string author;  // at most 20
  std::string group;   // at most 20
  std::string date;    // CCYYMMDD
};

ScreenImage LoadBin(const std::string& path);  // throws ImageError
void SaveBin(const ScreenImage& image, const ScreenCredits& credits, const std::string& path);

}  // namespace crunch
