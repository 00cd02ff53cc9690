// The door run in-process on the headless console, with a scripted FOSSIL
// driver and a fresh door directory as the current directory.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ansi_emulator.h"
#include "console.h"
#include "console_testing.h"
#include "door_console.h"
#include "door_startup.h"
#include "door_state.h"
#include "fossil_driver.h"
#include "sauce.h"
#include "test_files.h"
#include "scripted_fossil_driver.h"

namespace door_testing {

namespace fs = std::filesystem;

using test_files::ReadWhole;
using test_files::WriteWhole;

// Runs DoorMain on these arguments (the program name is added): the exit
// code it ended the program with, or nothing when it returned (its value
// then in `returned`).
inline std::optional<int> RunDoor(std::vector<std::string> args, int* returned = nullptr) {
  args.insert(args.begin(), "pakshow.exe");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return testing_support::ExitCodeOf([&] {
    const int code = DoorMain(static_cast<int>(args.size()), argv.data());
    if (returned) *returned = code;
  });
}

class DoorTest : public testing_support::HeadlessConsoleTest {
 protected:
  void SetUp() override {
    HeadlessConsoleTest::SetUp();
    ResetDoorState();
    fossil::InstallDriver(&driver);
    fs::create_directory(temp_dir);
  }
  void TearDown() override {
    fossil::InstallDriver(nullptr);
    HeadlessConsoleTest::TearDown();
  }

  void RemoteMode() { Port = 0; }
  void LocalMode() { Port = -1; }

  ScriptedDriver driver;
  // Under /tmp whatever TMPDIR says: a test grows a path inside it up to the
  // longest temporary directory the door takes.
  const test_files::ScratchDirectory scratch_{"door_test_", "/tmp"};
  const fs::path& door_dir = scratch_.Path();
  const fs::path temp_dir = door_dir / "temp";

 private:
  const test_files::CurrentDirectory in_door_dir_{door_dir};
};

}  // namespace door_testing
