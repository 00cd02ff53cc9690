// Helpers for tests that run code on the headless console.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "console.h"
#include "headless_backend.h"
#include "program.h"
#include "video_memory.h"

namespace testing_support {

// The characters of screen row `row` from column `from` to `to`, as stored.
inline std::string RowText(int row, int from = 1, int to = console::kColumns) {
  std::string text;
  for (int c = from; c <= to; ++c) text.push_back(static_cast<char>(video::Char(c, row)));
  return text;
}

// Runs `body` and gives the exit code it ended with, or nothing if it returned.
inline std::optional<int> ExitCodeOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const platform::ProgramExit& exit) {
    return exit.code;
  }
  return std::nullopt;
}

// A fresh power-on console on the headless back end, installed.
inline void StartHeadlessConsole() {
  console::Reset();
  console::InstallBackend(&console::Headless());
}

// A fresh power-on console on the headless back end for every test; after
// it, no back end (a test's own one taken out again).
class HeadlessConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { StartHeadlessConsole(); }
  void TearDown() override {
    console::Reset();
    console::InstallBackend(nullptr);
  }
};

}  // namespace testing_support
