// The editor run in-process on the headless console: the scripted keyboard,
// a scratch directory as the current one, and no COMSPEC (the one there was
// is put back afterwards).
#pragma once

#include <gtest/gtest.h>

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
    const char* comspec = std::getenv("COMSPEC");
    if (comspec != nullptr) saved_comspec_ = comspec;
    unsetenv("COMSPEC");
  }
  void TearDown() override {
    if (saved_comspec_) {
      setenv("COMSPEC", saved_comspec_->c_str(), 1);
    } else {
      unsetenv("COMSPEC");
    }
    HeadlessConsoleTest::TearDown();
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
  std::optional<std::string> saved_comspec_;
};

}  // namespace packedit_testing
