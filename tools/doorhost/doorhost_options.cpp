#include "doorhost_options.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace doorhost {

const char kUsage[] =
    "usage: doorhost --port <port> --door-dir <directory> [--door <program>]\n"
    "\n"
    "Stands in for a BBS on this machine: listens on 127.0.0.1:<port> and, for\n"
    "every caller, runs the door in <directory> as\n"
    "  <program> 1 38400 <private temporary directory>\n"
    "with the caller's connection handed over as FOSSIL_COM1=fd:<N>,telnet.\n"
    "The temporary directory is removed when the door ends. Many callers can\n"
    "be connected at once; each gets a door process of its own.\n"
    "\n"
    "  --port <port>        TCP port on the loopback address; 0 picks a free one\n"
    "  --door-dir <dir>     the door's directory (packs.dat, pakshow.ans, pkunzip.exe)\n"
    "  --door <program>     the door program (default: pakshow beside doorhost)\n"
    "  --help               this text\n"
    "\n"
    "Connect with: luit -encoding CP437 -- telnet -8 127.0.0.1 <port>\n";

namespace {

ParsedOptions Fail(std::string error) {
  ParsedOptions parsed;
  parsed.error = std::move(error);
  return parsed;
}

std::string Absolute(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

std::string Directory(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace

ParsedOptions ParseOptions(const std::vector<std::string>& arguments, const std::string& self) {
  Options options;
  std::string door;
  std::string door_directory;
  bool port_given = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--help" || argument == "-h") {
      ParsedOptions parsed;
      parsed.help = true;
      return parsed;
    }
    if (argument != "--port" && argument != "--door-dir" && argument != "--door") {
      return Fail("unknown argument \"" + argument + "\"");
    }
    if (i + 1 >= arguments.size()) return Fail(argument + " needs a value");
    const std::string& value = arguments[++i];
    if (argument == "--port") {
      int port = -1;
      auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), port);
      if (value.empty() || error != std::errc() || end != value.data() + value.size() || port < 0 ||
          port > 65535) {
        return Fail("--port needs a number from 0 to 65535, not \"" + value + "\"");
      }
      options.port = port;
      port_given = true;
    } else if (argument == "--door-dir") {
      door_directory = value;
    } else {
      door = value;
    }
  }
  if (!port_given) return Fail("--port is missing");
  if (door_directory.empty()) return Fail("--door-dir is missing");

  struct stat info {};
  if (stat(door_directory.c_str(), &info) != 0) {
    return Fail("door directory " + door_directory + ": " + std::strerror(errno));
  }
  if (!S_ISDIR(info.st_mode)) return Fail("door directory " + door_directory + " is not a directory");
  options.door_directory = Absolute(door_directory);

  if (door.empty()) door = Directory(self) + "/pakshow";
  if (stat(door.c_str(), &info) != 0) return Fail("door program " + door + ": " + std::strerror(errno));
  if (!S_ISREG(info.st_mode) || access(door.c_str(), X_OK) != 0) {
    return Fail("door program " + door + " is not an executable file");
  }
  options.door_program = Absolute(door);

  ParsedOptions parsed;
  parsed.options = options;
  return parsed;
}

}  // namespace doorhost
