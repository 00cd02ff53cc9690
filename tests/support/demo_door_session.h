// A caller's session with the demo door, as the load test, the drop-file test
// and the benchmarks play it: open a pack, view its first file through every
// pause, leave the pack, leave the door.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace proof {

namespace fs = std::filesystem;

// The door as a BBS starts it: `pakshow 1 38400 <temp>` in `door_dir`, in a
// session of its own, with FOSSIL_COM1=<setting>, `input` and `output` as its
// standard input and output, standard error to /dev/null, and `pass` (if
// any) as its descriptor 3.
pid_t StartDoorAsBbs(const fs::path& bin_dir, const fs::path& door_dir, const std::string& setting, int input,
                     int output, const fs::path& temp, int pass = -1);

// doorhost on a free loopback port for the door directory, its messages in
// a log file. `wrapper` (e.g. strace and its options) runs doorhost;
// `options` follow doorhost's own (a later --door names another door).
class Doorhost {
 public:
  Doorhost(const fs::path& bin_dir, const fs::path& door_dir, const fs::path& log,
           const std::vector<std::string>& wrapper = {}, const std::vector<std::string>& options = {});
  ~Doorhost();
  Doorhost(const Doorhost&) = delete;
  Doorhost& operator=(const Doorhost&) = delete;

  std::string Log() const;
  // The rest of the first whole log line holding `marker`, behind it; empty
  // when no such line came within 10 seconds.
  std::string After(const std::string& marker) const;
  // The port it listens on, or -1.
  int Port() const;
  // doorhost's pid (or its wrapper's).
  pid_t Pid() const { return pid_; }

 private:
  fs::path log_;
  bool wrapped_ = false;
  pid_t pid_ = -1;
};

struct DemoSession {
  std::string stream;              // every byte the caller got
  std::vector<std::string> files;  // the door's extraction directory while the list is shown
  fs::path directory;              // the door's temporary directory
  pid_t door = -1;
  int pauses = 0;
  std::string failure;             // empty when the session went through
};

struct SessionHooks {
  std::function<void()> at_menu;          // once, with the menu shown (or the session failed before)
  std::function<void()> before_leaving;   // with the menu shown again, before the last Esc
};

// Opens demo pack `pack` (0-based) and so on, as above.
DemoSession CallDemoDoor(const Doorhost& host, int pack, const SessionHooks& hooks = {});

// How the caller's keys go: a telnet caller's Enter is CR NUL, and telnet
// commands may come between its keys.
struct CallerKeys {
  std::string enter = "\r";
  std::string between;  // sent with every key
};

class Connection;
// The same session with a door the test started itself, on `caller`;
// `session.directory` (the door's temporary directory) is set beforehand.
void PlayDemoSession(Connection& caller, int pack, DemoSession& session, const SessionHooks& hooks = {},
                     const CallerKeys& keys = {});

}  // namespace proof
