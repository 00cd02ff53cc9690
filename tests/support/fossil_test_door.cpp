// A tiny door for tests: started like pakshow ("<comport> <baudrate>
// <directory>"), it talks to its caller only through the FOSSIL driver. It
// leaves a file in the directory, greets, and echoes every byte, except that
// '~' starts a command:
//   ~q  say BYE, 05h, exit 0        ~e  exit 7 at once
//   ~c  report whether the caller's descriptor (fd:<N>) is close-on-exec
//   ~s  report whether standard input and output are /dev/null
//   ~d  leave a read-only subdirectory with a file in the directory
//   ~~  a literal '~'
// Carrier loss ends it with exit code 1, as the door does.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fossil_driver.h"
#include "program.h"
#include "signals.h"

namespace {

std::int16_t g_port = 0;

void Send(const std::string& text) {
  for (const char c : text) fossil::CurrentDriver().Call(fossil::kTransmit, static_cast<std::uint8_t>(c), g_port);
}

bool IsDevNull(int descriptor) {
  struct stat info {};
  struct stat null {};
  return fstat(descriptor, &info) == 0 && stat("/dev/null", &null) == 0 && info.st_rdev == null.st_rdev &&
         S_ISCHR(info.st_mode);
}

std::string CallerDescriptorReport() {
  const char* setting = std::getenv(("FOSSIL_COM" + std::to_string(g_port + 1)).c_str());
  if (!setting || std::strncmp(setting, "fd:", 3) != 0) return "CLOEXEC n/a";
  const int descriptor = std::atoi(setting + 3);
  const int flags = fcntl(descriptor, F_GETFD);
  if (flags < 0) return "CLOEXEC closed";
  return (flags & FD_CLOEXEC) ? "CLOEXEC 1" : "CLOEXEC 0";
}

}  // namespace

int Door(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: fossil_test_door <comport> <baudrate> <directory>\n");
    return 2;
  }
  g_port = static_cast<std::int16_t>(std::atoi(argv[1]) - 1);
  fossil::Driver& driver = fossil::CurrentDriver();
  driver.Call(fossil::kSetBaudRate, std::atoi(argv[2]) == 19200 ? 0x03 : 0x23, g_port);
  if (driver.Call(fossil::kInitialize, 0, g_port) != fossil::kSignature) return 3;

  const std::string directory = argv[3];
  const int mark = open((directory + "/door-was-here").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (mark >= 0) close(mark);
  Send("READY " + directory + (mark >= 0 ? " marked" : " unmarked") + "\r\n");

  bool command = false;
  while (true) {
    const std::uint16_t status = driver.Call(fossil::kStatus, 0, g_port);
    if (!(status & fossil::kStatusCarrier)) return 1;
    if (!(status & fossil::kStatusDataReady)) continue;
    const char c = static_cast<char>(driver.Call(fossil::kReceive, 0, g_port) & 0xFF);
    if (!command && c == '~') {
      command = true;
      continue;
    }
    if (command) {
      command = false;
      switch (c) {
        case 'q':
          Send("BYE\r\n");
          driver.Call(fossil::kDeinitialize, 0, g_port);
          return 0;
        case 'e':
          return 7;
        case 'c':
          Send(CallerDescriptorReport() + "\r\n");
          continue;
        case 'd': {
          const std::string sub = directory + "/extracted";
          mkdir(sub.c_str(), 0700);
          const int file = open((sub + "/ART.ANS").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0400);
          if (file >= 0) close(file);
          Send(chmod(sub.c_str(), 0500) == 0 && file >= 0 ? "LEFT\r\n" : "NOT LEFT\r\n");
          continue;
        }
        case 's':
          Send(IsDevNull(0) && IsDevNull(1) ? "STDIO NULL\r\n" : "STDIO OTHER\r\n");
          continue;
        default:
          break;  // "~~" and unknown commands echo the byte
      }
    }
    Send(std::string(1, c));
  }
}

// Ends as a program of ours does: an ending signal unwinds it, and it then
// dies of that signal with the caller's terminal restored.
int main(int argc, char** argv) {
  platform::signals::InstallProgramHandlers();
  try {
    return Door(argc, argv);
  } catch (const platform::ProgramExit& exit) {
    if (exit.signal != 0) platform::signals::EndBySignal(exit.signal);
    return exit.code;
  }
}
