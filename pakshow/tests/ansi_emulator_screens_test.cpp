// The emulator's screens on every file of the real art and on generated
// streams of sequences, broken sequences and control bytes, against checksums
// recorded from the emulator as it was before it drew runs of text at once
// (ansi_emulator_screens.txt). A checksum covers the cells, the written marks,
// the cursor, the window, the attribute, LineCount, the emulator's state and
// the tones, taken every 16 bytes and at the end, so a screen that differs
// anywhere for a moment changes it. QBX_RECORD_SCREENS=<file> writes the
// checksums of the code as it is to that file instead of comparing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ansi_emulator.h"
#include "ansi_emulator_fixture.h"
#include "console.h"
#include "headless_backend.h"
#include "video_memory.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBytesPerCheckpoint = 16;

struct Fnv {
  std::uint64_t value = 14695981039346656037ull;
  void Byte(std::uint8_t b) {
    value ^= b;
    value *= 1099511628211ull;
  }
  void Int(long long v) {
    for (int i = 0; i < 8; ++i) Byte(static_cast<std::uint8_t>(static_cast<unsigned long long>(v) >> (8 * i)));
  }
};

void AddScreen(Fnv& h) {
  const std::uint8_t* memory = video::Memory();
  for (std::size_t i = 0; i < video::kSize; ++i) h.Byte(memory[i]);
  const video::CellMask written = video::WrittenCells();
  for (std::size_t i = 0; i < video::kCells; ++i) h.Byte(written[i] ? 1 : 0);
  h.Int(video::TakeScrolledLines());
  const console::CursorState cursor = console::Cursor();
  h.Int(cursor.column);
  h.Int(cursor.row);
  const console::WindowRect w = console::CurrentWindow();
  h.Int(w.left);
  h.Int(w.top);
  h.Int(w.right);
  h.Int(w.bottom);
  h.Int(console::TextAttr());
  h.Int(LineCount);
  for (char c : Ansi.Pending.View()) h.Byte(static_cast<std::uint8_t>(c));
  h.Int(static_cast<long long>(Ansi.Pending.Length()));
  h.Int(Ansi.SavedRow);
  h.Int(Ansi.SavedCol);
  h.Int(Ansi.Fore);
  h.Int(Ansi.Back);
  h.Int(Ansi.Bold * 1 + Ansi.Blink * 2 + Ansi.Reverse * 4 + Ansi.AttrChanged * 8);
  const auto& tones = console::Headless().Tones();
  h.Int(static_cast<long long>(tones.size()));
  for (const auto& tone : tones) {
    h.Int(static_cast<long long>(tone.at_ms));
    h.Int(tone.hertz);
  }
}

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Bytes of the kinds the emulator tells apart, from a fixed seed: text,
// every control byte, ESC, "[", digits, ";" and the finals it takes and some
// it does not, so that sequences end, break, run long and carry big numbers.
std::string GeneratedStream(std::uint32_t seed, std::size_t size) {
  static const std::string kinds =
      "\x1B\x1B\x1B\x1B[[[[0123456789012345;;;;;ABCDHJKfmsumm1;3047;4x"
      "\a\b\t\n\v\f\r\n\r\x00\x01\x0E\x1A\xB0\xDB hello";
  std::string bytes;
  std::uint32_t x = seed;
  for (std::size_t i = 0; i < size; ++i) {
    x = x * 1664525u + 1013904223u;
    bytes.push_back(kinds[(x >> 16) % (kinds.size())]);
  }
  return bytes;
}

// Sequences of every length of parameters from none to past the length that
// shows a sequence as text, each with a final or a byte that breaks it, and text.
std::string LongParameterStream() {
  static const std::string kFields = "12;3;;45;6;7;";
  static const std::string kEnds = "mHJKfAx\x1B";
  std::string bytes;
  for (std::size_t length = 0; length <= 60; ++length) {
    for (char end : kEnds) {
      bytes += "\x1B[";
      for (std::size_t i = 0; i < length; ++i) bytes += kFields[(i + length) % kFields.size()];
      bytes += end;
      bytes += "ab\r\n";
    }
  }
  return bytes;
}

// name -> the bytes drawn, each from a fresh console and emulator.
std::vector<std::pair<std::string, std::string>> Streams() {
  std::vector<std::pair<std::string, std::string>> streams;
  std::vector<fs::path> paths;
  for (const auto& entry : fs::recursive_directory_iterator(QBX_SHARED_ANSI_DIR "/art"))
    if (entry.is_regular_file()) paths.push_back(entry.path());
  std::sort(paths.begin(), paths.end());
  for (const fs::path& path : paths) streams.emplace_back("art/" + path.filename().string(), ReadWhole(path));
  for (std::uint32_t seed = 1; seed <= 8; ++seed)
    streams.emplace_back("generated/" + std::to_string(seed), GeneratedStream(seed, 20000));
  streams.emplace_back("generated/long-parameters", LongParameterStream());
  return streams;
}

enum class Feed { kByteAtATime, kInChunks };

class AnsiEmulatorScreensTest : public ansi_testing::AnsiEmulatorFixture {
 protected:
  static void Start() {
    console::Reset();
    AnsiInit();
    LineCount = 0;
  }
  // Byte by byte, or through AnsiWrite of a run in chunks of the checkpoints' size.
  static std::uint64_t Checksum(const std::string& bytes, Feed feed = Feed::kByteAtATime) {
    Start();
    Fnv h;
    for (std::size_t i = 0; i < bytes.size(); i += kBytesPerCheckpoint) {
      const std::string_view chunk = std::string_view(bytes).substr(i, kBytesPerCheckpoint);
      if (feed == Feed::kInChunks) {
        AnsiWrite(chunk);
      } else {
        for (char c : chunk) AnsiWrite(static_cast<std::uint8_t>(c));
      }
      if (chunk.size() == kBytesPerCheckpoint) AddScreen(h);
    }
    AddScreen(h);
    return h.value;
  }
  static std::uint64_t EndChecksum(const std::string& bytes, Feed feed) {
    Start();
    if (feed == Feed::kInChunks) {
      AnsiWrite(bytes);
    } else {
      for (char c : bytes) AnsiWrite(static_cast<std::uint8_t>(c));
    }
    Fnv h;
    AddScreen(h);
    return h.value;
  }
};

fs::path FixturePath() { return fs::path(QBX_SOURCE_DIR) / "pakshow/tests/ansi_emulator_screens.txt"; }

TEST_F(AnsiEmulatorScreensTest, EveryScreenAsRecorded) {
  const auto streams = Streams();
  ASSERT_GE(streams.size(), 9u) << "no art in " QBX_SHARED_ANSI_DIR "/art";
  if (const char* record = std::getenv("QBX_RECORD_SCREENS"); record && *record) {
    std::ofstream out(record);
    for (const auto& [name, bytes] : streams) out << std::hex << Checksum(bytes) << std::dec << ' ' << name << '\n';
    GTEST_SKIP() << "recorded into " << record;
  }
  std::map<std::string, std::string> recorded;
  std::istringstream lines(ReadWhole(FixturePath()));
  for (std::string sum, name; lines >> sum >> name;) recorded[name] = sum;
  ASSERT_FALSE(recorded.empty()) << "no checksums in " << FixturePath();
  for (const auto& [name, bytes] : streams) {
    std::ostringstream sum;
    sum << std::hex << Checksum(bytes);
    ASSERT_TRUE(recorded.count(name)) << name << " has no recorded checksum";
    EXPECT_EQ(sum.str(), recorded[name]) << name;
  }
}

// A run drawn at once leaves what its bytes drawn one by one leave, at every
// checkpoint when cut into chunks and at the end when given whole.
TEST_F(AnsiEmulatorScreensTest, RunsDrawAsBytesDo) {
  for (const auto& [name, bytes] : Streams()) {
    EXPECT_EQ(Checksum(bytes, Feed::kInChunks), Checksum(bytes, Feed::kByteAtATime)) << name;
    EXPECT_EQ(EndChecksum(bytes, Feed::kInChunks), EndChecksum(bytes, Feed::kByteAtATime)) << name;
  }
}

}  // namespace
