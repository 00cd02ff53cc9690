// What the packedit tests share: a keyboard that types a script one key per
// wait and photographs the screen at each wait, and packs.dat records built
// byte by byte.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "bios_video.h"
#include "console.h"
#include "console_backend.h"
#include "headless_backend.h"
#include "test_files.h"
#include "video_memory.h"

namespace packedit_testing {

using test_files::ReadWhole;
using test_files::WriteWhole;

struct Screen {
  std::array<std::uint8_t, video::kSize> cells;
  console::CursorState cursor;
  std::uint8_t attr;

  static Screen Now() {
    Screen s{};
    std::memcpy(s.cells.data(), video::Memory(), video::kSize);
    s.cursor = console::Cursor();
    s.attr = console::TextAttr();
    return s;
  }
  bool SameCells(const Screen& other) const { return cells == other.cells; }
};

// Feeds its script one key at a time, each when the program waits for it, and
// keeps the screen as it was at every wait; an extended key comes whole (0 and
// its scan code). When the script is used up, the next wait fails the run
// with KeyQueueDry, so a test can look at the screen in mid-run.
class ScriptedKeyboard : public console::HeadlessBackend {
 public:
  ScriptedKeyboard& Type(std::string_view keys) {
    for (char c : keys) script_.push_back({static_cast<std::uint8_t>(c)});
    return *this;
  }
  ScriptedKeyboard& Extended(std::uint8_t scan) {
    script_.push_back({0, scan});
    return *this;
  }
  // Ctrl+Break on the local keyboard, in place of a key.
  ScriptedKeyboard& Break() {
    script_.push_back({});
    return *this;
  }
  ScriptedKeyboard& Repeat(std::string_view keys, int times) {
    for (int i = 0; i < times; ++i) Type(keys);
    return *this;
  }

  bool WaitForInput(int timeout_ms) override {
    if (timeout_ms >= 0) return true;
    waits.push_back(Screen::Now());
    if (script_.empty()) throw console::KeyQueueDry();
    const std::vector<std::uint8_t> key = script_.front();
    script_.pop_front();
    if (key.empty()) console::SignalBreak();
    for (std::uint8_t b : key) console::PushKey(b);
    return true;
  }
  void ReleaseTerminal() override { releases.push_back(Screen::Now()); }
  void ReclaimTerminal() override { ++reclaims; }

  std::vector<Screen> waits;     // the screen each time a key was awaited
  std::vector<Screen> releases;  // the screen each time a child took the terminal
  int reclaims = 0;

 private:
  std::deque<std::vector<std::uint8_t>> script_;
};

constexpr std::size_t kRecordSize = 317;

// One packs.dat record; `filler` goes into the bytes behind each length.
inline std::string Record(std::string_view description, std::string_view path, char filler = '\0') {
  std::string r(kRecordSize, filler);
  r[0] = static_cast<char>(description.size());
  r.replace(1, description.size(), description);
  r[61] = static_cast<char>(path.size());
  r.replace(62, path.size(), path);
  return r;
}

// The names in the current directory, sorted.
inline std::vector<std::string> FilesHere() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The characters of screen row `row` from column `from` to `to`.
inline std::string Cells(int row, int from, int to) {
  std::string text;
  for (int c = from; c <= to; ++c) text.push_back(static_cast<char>(video::Char(c, row)));
  return text;
}
inline std::string Cells(const Screen& screen, int row, int from, int to) {
  std::string text;
  for (int c = from; c <= to; ++c) text.push_back(static_cast<char>(screen.cells[(row - 1) * 160 + (c - 1) * 2]));
  return text;
}

}  // namespace packedit_testing
