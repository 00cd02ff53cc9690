#include "shell.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "child_process.h"
#include "console.h"
#include "video_memory.h"

namespace packedit {

const char* CommandInterpreter() {
  for (const char* variable : {"COMSPEC", "SHELL"}) {
    const char* program = std::getenv(variable);
    if (program != nullptr && program[0] != '\0') return program;
  }
  return "/bin/sh";
}

void ShellToDos() {
  std::uint8_t screen[video::kSize];
  std::memcpy(screen, video::Memory(), video::kSize);
  console::ClrScr();

  // The interpreter runs on the terminal itself; whether it started, and how
  // it ended, is not reported.
  platform::RunShellChild(CommandInterpreter());

  std::memcpy(video::Memory(), screen, video::kSize);
  console::Flush();
}

}  // namespace packedit
