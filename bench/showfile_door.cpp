// The door's ShowFile as the door runs it (its console on the terminal when
// there is one, the FOSSIL driver on COM <port>, pausing off): shows one file
// and writes "<bytes> <seconds>" into the result file.
//   showfile_door <file> <com port> <result file>    (com port 0: local mode)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ansi_emulator.h"
#include "door_console.h"
#include "file_utils.h"
#include "run_program.h"

namespace {

int ShowOnce(int /*argc*/, char** argv) {
  AnsiInit();
  SetPort(static_cast<std::int16_t>(std::atoi(argv[2])));
  InitDriver();
  const auto start = std::chrono::steady_clock::now();
  ShowFile(String255(argv[1]), 0, 0);
  FlushToCaller();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::ofstream(argv[3]) << std::filesystem::file_size(argv[1]) << ' ' << seconds << '\n';
  DeinitDriver();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: showfile_door <file> <com port> <result file>\n");
    return 2;
  }
  return platform::RunProgram(argc, argv, platform::ScreenChoice::kStandardIo, ShowOnce);
}
