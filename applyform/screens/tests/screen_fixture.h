// Shared by the screen tests: video memory filled with a sentinel cell, so
// that every cell a decoding leaves alone can be told from one it wrote.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "console.h"
#include "console_testing.h"
#include "video_memory.h"

constexpr std::uint8_t kSentinelChar = 0x01;
constexpr std::uint8_t kSentinelAttr = 0x4E;

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::StartHeadlessConsole();
    FillWithSentinel();
  }

  static void FillWithSentinel() {
    for (std::size_t i = 0; i < video::kSize; i += 2) {
      video::Memory()[i] = kSentinelChar;
      video::Memory()[i + 1] = kSentinelAttr;
    }
  }
  static bool Untouched(int column, int row) {
    return video::Char(column, row) == kSentinelChar && video::Attr(column, row) == kSentinelAttr;
  }
  static int UntouchedCells() {
    int n = 0;
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) n += Untouched(column, row);
    }
    return n;
  }
  static std::vector<std::uint8_t> Snapshot() { return {video::Memory(), video::Memory() + video::kSize}; }
};
