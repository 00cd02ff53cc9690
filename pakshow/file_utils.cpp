#include "file_utils.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "ansi_emulator.h"
#include "door_console.h"
#include "dos_error.h"
#include "dos_file.h"
#include "dos_text_file.h"
#include "file_exists.h"

namespace {

constexpr char kEndOfFile = 0x1A;
// LineCount is a whole multiple of this after every screenful.
constexpr int kLinesPerPause = 25;
// Characters shown without pauses are read and drawn this many at a time.
constexpr std::size_t kRunLength = 256;

// A text file read one character ahead, so the end test can see a 0x1A
// before it is read, as the DOS end-of-file test does. It holds only the
// character ahead, not the file, so that stays in registers while a file is
// shown.
class LookaheadReader {
 public:
  explicit LookaheadReader(dos::TextFile& file) : file_(file) { have_next_ = file_.ReadChar(&next_); }
  // At the physical end the read gives 0x1A.
  char Read() {
    if (!have_next_) return kEndOfFile;
    const char c = next_;
    have_next_ = file_.ReadChar(&next_);
    return c;
  }
  bool AtEnd() const { return !have_next_ || next_ == kEndOfFile; }
  // Read() into `out` until `most` characters or AtEnd(); returns how many.
  // What the file holds read ahead is copied at once, up to a 0x1A.
  std::size_t ReadRun(char* out, std::size_t most) {
    std::size_t length = 0;
    out[length++] = Read();
    while (length < most && !AtEnd()) {
      out[length++] = next_;
      const std::string_view ahead = file_.Buffered();
      const std::size_t room = std::min(ahead.size(), most - length);
      const void* mark = std::memchr(ahead.data(), kEndOfFile, room);
      const std::size_t plain = mark ? static_cast<std::size_t>(static_cast<const char*>(mark) - ahead.data()) : room;
      std::memcpy(out + length, ahead.data(), plain);
      length += plain;
      file_.Take(plain);
      have_next_ = file_.ReadChar(&next_);
    }
    return length;
  }

 private:
  dos::TextFile& file_;
  char next_ = 0;
  bool have_next_ = false;
};

void PauseForKey() {
  SendString("-/-Pause-/-\x1B[11D");
  WaitForKeyWaiting();
  SendString("           \x1B[A\x1B[11D");
  GetKey();
  LineCount = 3;
}

}  // namespace

void DeleteIfExists(const String255& name) {
  dos::File file;
  if (file.Open(name.View(), dos::Access::kReadWrite) != dos::kOk) return;
  dos::Check(file.Close());
  dos::Check(dos::Erase(name.View()));
}

void ShowFile(const String255& name, std::uint8_t press_key, std::uint8_t pause) {
  bool aborted = false;
  if (FileExists(name.View())) {
    LineCount = 1;
    dos::TextFile file;
    file.Reset(name.View());
    LookaheadReader reader(file);
    if (pause != 0) {
      do {
        if (KeyWaiting()) aborted = true;
        SendCharacter(static_cast<std::uint8_t>(reader.Read()));
        if (LineCount % kLinesPerPause == 0) PauseForKey();
      } while (!aborted && !reader.AtEnd());
    } else {
      // Without pauses nothing looks at the screen between characters: it
      // draws a run at a time, the caller still gets one character a request.
      char run[kRunLength];
      do {
        const std::size_t length = reader.ReadRun(run, kRunLength);
        aborted = SendUntilKeyWaiting(std::string_view(run, length)).key_waiting;
      } while (!aborted && !reader.AtEnd());
    }
    file.Close();
  }
  if (press_key != 0) {
    SendString("press a key");
    WaitForKeyWaiting();
    GetKey();
  }
}

String255 NumberText(std::int32_t value) { return String255(std::to_string(value)); }
