// Running applyform on the headless console: scripted keys in, the screen,
// the cursor, the DAC and the virtual clock out.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "applyform_main.h"
#include "bios_video.h"
#include "console.h"
#include "console_testing.h"
#include "headless_backend.h"
#include "program.h"
#include "test_files.h"
#include "vga_dac.h"
#include "video_memory.h"

namespace applyform_testing {

using testing_support::RowText;

// How a scripted run ended: through platform::Exit, or waiting for a key
// that the script did not hold (the screen then shows that moment).
struct RunEnd {
  bool exited = false;
  int exit_code = -1;
};

inline RunEnd RunApplyformWithKeys(std::string_view keys) {
  console::PushKeys(keys);
  RunEnd end;
  try {
    ApplyformMain(0, nullptr);
  } catch (const platform::ProgramExit& exit) {
    end.exited = true;
    end.exit_code = exit.code;
  } catch (const console::KeyQueueDry&) {
  }
  return end;
}

// The attributes of a row from column `from` to `to`.
inline std::vector<std::uint8_t> RowAttrs(int row, int from, int to) {
  std::vector<std::uint8_t> attrs;
  for (int c = from; c <= to; ++c) attrs.push_back(video::Attr(c, row));
  return attrs;
}

// A headless back end that notes, at every delay, how long it is and where
// the cursor stands, so a test sees what was on the screen during each wait.
class RecordingBackend : public console::HeadlessBackend {
 public:
  struct Wait {
    int milliseconds;
    int column, row;
  };
  void Sleep(int milliseconds) override {
    const console::CursorState cursor = console::Cursor();
    waits.push_back(Wait{milliseconds, cursor.column, cursor.row});
    HeadlessBackend::Sleep(milliseconds);
  }
  std::vector<Wait> waits;
};

// A headless back end that looks at the palette during every wait: each fade
// step waits 8 ms, so 64 such waits in a row are one fade, a fade-out when
// its first step still shows white at full strength and its last shows black,
// a fade-in the other way round. The second-long waits note the palette and
// the cursor shape as well.
class FadeRecordingBackend : public console::HeadlessBackend {
 public:
  struct LongWait {
    bool full_palette;
    std::uint16_t cursor_shape;
  };
  void Sleep(int milliseconds) override {
    if (milliseconds == 8) steps_.push_back(vga::Entry(white_entry_));
    if (milliseconds == 1000) long_waits.push_back(LongWait{vga::Entry(white_entry_) == full_white_, bios::CursorShape()});
    HeadlessBackend::Sleep(milliseconds);
  }
  // "O" for a fade-out, "I" for a fade-in, "?" for 64 steps that are neither,
  // "+" for steps left over.
  std::string Fades() const {
    std::string fades;
    const vga::Rgb black{0, 0, 0};
    std::size_t at = 0;
    for (; at + 64 <= steps_.size(); at += 64) {
      const vga::Rgb first = steps_[at], last = steps_[at + 63];
      fades += first == full_white_ && last == black ? 'O' : first == black && last == full_white_ ? 'I' : '?';
    }
    if (at < steps_.size()) fades += '+';
    return fades;
  }
  std::vector<LongWait> long_waits;

 private:
  const int white_entry_ = vga::TextColorEntry(15);  // text colour 15
  vga::Rgb full_white_ = vga::Entry(white_entry_);
  std::vector<vga::Rgb> steps_;
};

// A fresh console and a fresh applyform for every test.
class ApplyformTest : public testing_support::HeadlessConsoleTest {
 protected:
  void SetUp() override {
    HeadlessConsoleTest::SetUp();
    ResetApplyform();
  }
  void TearDown() override {
    ResetApplyform();
    HeadlessConsoleTest::TearDown();  // also takes the recorder out again
  }
  // Puts the recording back end in place of the plain headless one.
  RecordingBackend& Record() {
    console::InstallBackend(&recorder_);
    return recorder_;
  }

 private:
  RecordingBackend recorder_;
};

// Runs each test in an empty directory of its own, since the forms write
// their files into the current directory.
class ApplyformInTempDirTest : public ApplyformTest {
 protected:
  std::vector<std::string> FilesHere() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  const test_files::ScratchDirectory scratch_{"applyform-test-"};
  const std::filesystem::path& dir_ = scratch_.Path();

 private:
  const test_files::CurrentDirectory here_{dir_};
};

}  // namespace applyform_testing
