// For tests that draw through the ANSI emulator: a fresh headless console,
// the emulator back at its start and LineCount at 0, before and after each test.
#pragma once

#include "ansi_emulator.h"
#include "console_testing.h"

namespace ansi_testing {

class AnsiEmulatorFixture : public testing_support::HeadlessConsoleTest {
 protected:
  void SetUp() override {
    HeadlessConsoleTest::SetUp();
    AnsiInit();
    LineCount = 0;
  }
  void TearDown() override {
    AnsiInit();
    LineCount = 0;
    HeadlessConsoleTest::TearDown();
  }
};

}  // namespace ansi_testing
