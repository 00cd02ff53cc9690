// A small program on the real terminal back end for the tmux tests: it draws
// known cells, logs every key it reads to a file, and leaves by the way the
// test asks for.
//   terminal_probe <mode> <log file> [program]
// Modes: keys (standard I/O), tty (the controlling terminal), fade, delay,
// runerror, abort, child (shows a program's output), shell (runs a program on
// the terminal), showcursor, here (writes one word at the cursor it starts with).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bios_video.h"
#include "child_process.h"
#include "console.h"
#include "dos_error.h"
#include "run_program.h"
#include "vga_dac.h"

namespace {

std::string mode;
std::string log_path;
std::string program_path;

void Log(const std::string& line) {
  if (FILE* f = std::fopen(log_path.c_str(), "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

void DrawKnownCells() {
  bios::SetCursorShape(0x2607);
  console::TextBackground(1);
  console::TextColor(14);
  console::GotoXY(1, 1);
  console::Write("Hello");
  console::TextBackground(0);
  console::TextColor(7);
  console::GotoXY(1, 2);
  console::Write(std::string("\x01\xC9\xCD\xBB\xB0\xDB\x82\x1B[31m", 12));
  console::GotoXY(1, 3);
  console::TextColor(12 + 16);
  console::Write("Blink");
  console::TextColor(7);
  console::GotoXY(1, 25);
  console::Write("bottom row");
  console::GotoXY(10, 5);
}

// Logs keys until 'q'.
void LogKeys() {
  for (;;) {
    const std::uint8_t key = console::ReadKey();
    if (key == 0) {
      Log("0 " + std::to_string(console::ReadKey()));
    } else {
      Log(std::to_string(key));
      if (key == 'q') return;
    }
  }
}

int Body(int, char**) {
  if (mode == "here") {  // one word where the program was started, nothing else
    console::Write("here");
    console::Flush();
    Log("ready " + std::to_string(::getpid()));
    LogKeys();
    return 0;
  }
  DrawKnownCells();
  console::Flush();
  Log("ready " + std::to_string(::getpid()));
  if (mode == "fade") {
    console::ReadKey();
    // One step of a fade out: every text colour at level 32 of 63.
    for (int index = 0; index < 64; ++index) {
      const vga::Rgb rgb = vga::Entry(index);
      vga::OutPort(vga::kDacWriteIndex, static_cast<std::uint8_t>(index));
      vga::OutPort(vga::kDacData, static_cast<std::uint8_t>(rgb.red * 32 / 63));
      vga::OutPort(vga::kDacData, static_cast<std::uint8_t>(rgb.green * 32 / 63));
      vga::OutPort(vga::kDacData, static_cast<std::uint8_t>(rgb.blue * 32 / 63));
    }
    console::Delay(8);
    Log("faded");
  } else if (mode == "runerror") {
    console::ReadKey();
    dos::RunError(dos::kDiskReadError);
  } else if (mode == "abort") {
    console::ReadKey();
    std::abort();
  } else if (mode == "child") {
    console::GotoXY(1, 10);
    platform::RunChildShowingOutput(program_path.c_str(), {"one", "two"});
    Log("child done");
  } else if (mode == "shell") {
    console::ReadKey();
    Log("shell " + std::to_string(platform::RunShellChild(program_path.c_str())));
    bios::SetCursorShape(0x0506);
    console::GotoXY(1, 12);
    console::Write("back from the shell");
    console::Flush();
    Log("redrawn");
  } else if (mode == "delay") {
    console::Delay(1500);
    Log("delay over");
  } else if (mode == "showcursor") {
    bios::SetCursorShape(0x0506);
    console::GotoXY(20, 7);
    console::Flush();
    Log("cursor");
  }
  LogKeys();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: terminal_probe <mode> <log file> [program]\n");
    return 2;
  }
  mode = argv[1];
  log_path = argv[2];
  if (argc > 3) program_path = argv[3];
  const auto screen = mode == "tty" ? platform::ScreenChoice::kControllingTerminal : platform::ScreenChoice::kStandardIo;
  return platform::RunProgram(argc, argv, screen, Body);
}
