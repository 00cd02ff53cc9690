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
    "                [--idle-limit <seconds>] [--unread-limit <seconds>]\n"
    "                [--max-callers <n>] [--utf8] [--home]\n"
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
    "  --idle-limit <s>     hang up on a caller who sends nothing for this long\n"
    "                       (default 900; 0: never)\n"
    "  --unread-limit <s>   hang up on a caller who takes none of the door's output\n"
    "                       for this long (default 120; 0: never)\n"
    "  --max-callers <n>    callers served at once; one more hears that all lines\n"
    "                       are busy (default 64, at most 10000)\n"
    "  --utf8               callers on UTF-8 terminals: FOSSIL_COM1 gets ,utf8 and\n"
    "                       the door converts to and from code page 437\n"
    "  --home               callers whose terminal leaves the cursor in place on a\n"
    "                       clear screen (xterm and the like): FOSSIL_COM1 gets ,home\n"
    "                       and the door sends ESC[H after every ESC[2J\n"
    "  --help               this text\n"
    "\n"
    "Connect with --home from an xterm-like terminal:\n"
    "  luit -encoding CP437 -- telnet -8 127.0.0.1 <port>\n"
    "or, with --utf8, from any UTF-8 terminal: telnet -8 127.0.0.1 <port>\n";

namespace {

constexpr int kMaxLimitSeconds = 7 * 24 * 60 * 60;
// Each caller holds two descriptors of doorhost's (the connection and the
// door's pidfd) and a process.
constexpr int kMostCallers = 10000;

ParsedOptions Fail(std::string error) {
  ParsedOptions parsed;
  parsed.error = std::move(error);
  return parsed;
}

std::string Absolute(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// A whole number from 0 to `max`, or nullopt.
std::optional<int> Number(const std::string& value, int max) {
  int number = -1;
  auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (value.empty() || error != std::errc() || end != value.data() + value.size() || number < 0 || number > max) {
    return std::nullopt;
  }
  return number;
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
    if (argument == "--utf8") {
      options.utf8 = true;
      continue;
    }
    if (argument == "--home") {
      options.home = true;
      continue;
    }
    if (argument != "--port" && argument != "--door-dir" && argument != "--door" && argument != "--idle-limit" &&
        argument != "--unread-limit" && argument != "--max-callers") {
      return Fail("unknown argument \"" + argument + "\"");
    }
    if (i + 1 >= arguments.size()) return Fail(argument + " needs a value");
    const std::string& value = arguments[++i];
    if (argument == "--port") {
      const auto port = Number(value, 65535);
      if (!port) return Fail("--port needs a number from 0 to 65535, not \"" + value + "\"");
      options.port = *port;
      port_given = true;
    } else if (argument == "--idle-limit" || argument == "--unread-limit") {
      const auto seconds = Number(value, kMaxLimitSeconds);
      if (!seconds) {
        return Fail(argument + " needs seconds from 0 to " + std::to_string(kMaxLimitSeconds) + ", not \"" + value +
                    "\"");
      }
      (argument == "--idle-limit" ? options.idle_limit_s : options.unread_limit_s) = *seconds;
    } else if (argument == "--max-callers") {
      const auto callers = Number(value, kMostCallers);
      if (!callers || *callers == 0) {
        return Fail("--max-callers needs a number from 1 to " + std::to_string(kMostCallers) + ", not \"" + value +
                    "\"");
      }
      options.max_callers = *callers;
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
