// doorhost: a stand-in for the BBS that runs a door for callers on a loopback
// TCP port. See the usage text in doorhost_options.cpp.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "door_server.h"
#include "doorhost_options.h"

int main(int argc, char** argv) {
  // Descriptors 0 to 2 must be taken, or a caller's socket could become one
  // of them and be lost when the door gets /dev/null there.
  while (true) {
    const int descriptor = open("/dev/null", O_RDWR);
    if (descriptor < 0) return 1;
    if (descriptor > 2) {
      close(descriptor);
      break;
    }
  }
  char self[4096] = {};
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  const std::string self_path = length > 0 ? std::string(self, static_cast<std::size_t>(length)) : argv[0];

  const doorhost::ParsedOptions parsed =
      doorhost::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), self_path);
  if (parsed.help) {
    std::fputs(doorhost::kUsage, stdout);
    return 0;
  }
  if (!parsed.options) {
    if (argc == 1) {
      std::fputs(doorhost::kUsage, stderr);
    } else {
      std::fprintf(stderr, "doorhost: %s (doorhost --help tells more)\n", parsed.error.c_str());
    }
    return 2;
  }
  doorhost::DoorServer server(*parsed.options);
  std::string error;
  if (!server.Listen(error)) {
    std::fprintf(stderr, "doorhost: %s\n", error.c_str());
    return 1;
  }
  server.Run();
  return 0;
}
