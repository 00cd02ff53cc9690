// applyform_snapshot KEYS OUT.bin: runs applyform on the headless console,
// types KEYS ("\r" for Enter, "\0" for the 0 of an extended key), and when
// the program waits for a key the script did not give (or ends), saves the
// 80x25 cells, character and attribute, as a .bin that ANSI tools render.
#include <cstdio>
#include <fstream>
#include <string>

#include "applyform_main.h"
#include "console.h"
#include "headless_backend.h"
#include "program.h"
#include "video_memory.h"

namespace {

std::string Unescape(const std::string& text) {
  std::string keys;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      const char next = text[++i];
      keys.push_back(next == 'r' ? '\r' : next == '0' ? '\0' : next == 'e' ? '\x1B' : next);
    } else {
      keys.push_back(text[i]);
    }
  }
  return keys;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: applyform_snapshot KEYS OUT.bin   (e.g. 'x' for the title screen with the menu)\n");
    return 2;
  }
  console::Reset();
  console::InstallBackend(&console::Headless());
  ResetApplyform();
  console::PushKeys(Unescape(argv[1]));
  try {
    ApplyformMain(0, nullptr);
  } catch (const console::KeyQueueDry&) {
  } catch (const platform::ProgramExit&) {
  }
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(video::Memory()), static_cast<std::streamsize>(video::kSize));
  out.close();
  if (!out) {
    std::fprintf(stderr, "applyform_snapshot: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
