#include "standard_input_keys.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "console.h"
#include "headless_backend.h"

namespace terminal {

bool Readable(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  const int access = flags & O_ACCMODE;
  return access == O_RDONLY || access == O_RDWR;
}

void StandardInputKeys::Present(bool urgent) { console::Headless().Present(urgent); }
void StandardInputKeys::Sleep(int milliseconds) { console::Headless().Sleep(milliseconds); }
std::uint64_t StandardInputKeys::NowMilliseconds() { return console::Headless().NowMilliseconds(); }
void StandardInputKeys::Tone(int hertz) { console::Headless().Tone(hertz); }
void StandardInputKeys::Bell() { console::Headless().Bell(); }

bool StandardInputKeys::WaitForInput(int timeout_ms) {
  while (!ended_) {
    keys_.clear();
    // Half a key sequence or character waits a moment for its rest; the
    // virtual clock of the headless console knows nothing of that.
    const bool pending = decoder_.Deadline().has_value();
    pollfd pfd{fd_, POLLIN, 0};
    const int ready = ::poll(&pfd, 1, pending ? static_cast<int>(KeyDecoder::kEscapeWaitMs) : timeout_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      if (!pending) return console::Headless().WaitForInput(timeout_ms);
      decoder_.Finish(keys_);
    } else {
      char buffer[512];
      const ssize_t n = ready > 0 ? ::read(fd_, buffer, sizeof buffer) : -1;
      if (n < 0 && errno == EINTR) continue;
      if (n > 0) {
        decoder_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)), 0, keys_);
      } else {
        decoder_.Finish(keys_);
        ended_ = true;
      }
    }
    for (const KeyEvent& key : keys_) {
      switch (key.kind) {
        case KeyEvent::Kind::kKey: console::PushKey(key.code); break;
        case KeyEvent::Kind::kExtended: console::PushExtendedKey(key.code); break;
        case KeyEvent::Kind::kBreak: console::SignalBreak(); break;
      }
    }
    if (!keys_.empty()) return true;
  }
  return console::Headless().WaitForInput(timeout_ms);
}

}  // namespace terminal
