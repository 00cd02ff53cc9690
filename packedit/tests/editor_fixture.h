// The editor run in-process on the headless console: the scripted keyboard,
// a scratch directory as the current one, and neither COMSPEC nor SHELL (the
// ones there were are put back afterwards).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <string>

#include "console_testing.h"
#include "editor_test_support.h"
#include "pack_editor.h"
#include "program.h"
#include "test_files.h"

namespace packedit_testing {

class EditorTest : public testing_support::HeadlessConsoleTest {
 protected:
  void SetUp() override {
    HeadlessConsoleTest::SetUp();
    packedit::ResetEditor();
    console::InstallBackend(&keys);
    for (std::size_t k = 0; k < kVariables.size(); ++k) {
      const char* value = std::getenv(kVariables[k]);
      if (value != nullptr) saved_[k] = value;
      unsetenv(kVariables[k]);
    }
  }
  void TearDown() override {
    for (std::size_t k = 0; k < kVariables.size(); ++k) Set(kVariables[k], saved_[k]);
    HeadlessConsoleTest::TearDown();
  }

  // Sets the variable, or takes it out of the environment.
  static void Set(const char* name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }

  // A fresh console, editor and keyboard, for the next case of a table.
  void StartAfresh() {
    console::Reset();
    packedit::ResetEditor();
    keys = ScriptedKeyboard();
    console::InstallBackend(&keys);
  }

  // Runs the program body: its exit code, or nothing when the key script ran
  // dry before the program ended.
  std::optional<int> Run() {
    try {
      return packedit::RunPackEditor();
    } catch (const platform::ProgramExit& exit) {
      return exit.code;
    } catch (const console::KeyQueueDry&) {
      return std::nullopt;
    }
  }

  const test_files::ScratchDirectory dir{"packedit-test-"};
  ScriptedKeyboard keys;

 private:
  const test_files::CurrentDirectory in_dir_{dir.Path()};
  static constexpr std::array<const char*, 2> kVariables = {"COMSPEC", "SHELL"};
  std::array<std::optional<std::string>, 2> saved_;
};

}  // namespace packedit_testing
