// The door run in-process on the headless console, with a scripted FOSSIL
// driver and a fresh door directory as the current directory.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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
#include "scripted_fossil_driver.h"

namespace door_testing {

namespace fs = std::filesystem;

inline void WriteFile(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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
    char pattern[] = "/tmp/door_test_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    door_dir = pattern;
    temp_dir = door_dir / "temp";
    fs::create_directory(temp_dir);
    old_dir = fs::current_path();
    fs::current_path(door_dir);
  }
  void TearDown() override {
    fs::current_path(old_dir);
    fossil::InstallDriver(nullptr);
    // Read-only files must become writable again before they can go.
    for (const auto& entry : fs::recursive_directory_iterator(door_dir)) {
      if (!entry.is_symlink()) ::chmod(entry.path().c_str(), 0755);
    }
    fs::remove_all(door_dir);
    HeadlessConsoleTest::TearDown();
  }

  void RemoteMode() { Port = 0; }
  void LocalMode() { Port = -1; }

  ScriptedDriver driver;
  fs::path door_dir, temp_dir, old_dir;
};

}  // namespace door_testing
