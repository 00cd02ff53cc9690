// doorhost's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace doorhost {

struct Options {
  int port = -1;               // 0: any free port
  std::string door_directory;  // absolute
  std::string door_program;    // absolute
  // A caller who sends nothing for this long, or takes none of the door's
  // output for this long, is hung up on; 0: never.
  int idle_limit_s = 15 * 60;
  int unread_limit_s = 2 * 60;
  // More callers than this at once are told so and hung up on.
  int max_callers = 64;
  bool utf8 = false;  // the door converts its stream for UTF-8 terminals
  bool home = false;  // the door homes the cursor after each clear screen
};

struct ParsedOptions {
  std::optional<Options> options;
  bool help = false;   // --help: print the usage text, end with 0
  std::string error;   // one line, when neither options nor help
};

// `self` is the path of doorhost itself; the door defaults to the pakshow
// beside it.
ParsedOptions ParseOptions(const std::vector<std::string>& arguments, const std::string& self);

extern const char kUsage[];

}  // namespace doorhost
