#include "shell.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "child_process.h"
#include "console.h"
#include "video_memory.h"

namespace packedit {

void ShellToDos() {
  std::uint8_t screen[video::kSize];
  std::memcpy(screen, video::Memory(), video::kSize);
  console::ClrScr();

  // The interpreter runs on the terminal itself; whether it started, and how
  // it ended, is not reported.
  const char* interpreter = std::getenv("COMSPEC");
  if (interpreter != nullptr && interpreter[0] != '\0') platform::RunShellChild(interpreter);

  std::memcpy(video::Memory(), screen, video::kSize);
  console::Flush();
}

}  // namespace packedit
