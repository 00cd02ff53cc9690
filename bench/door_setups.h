// The real door, started the three ways a sysop runs it, each waiting at the
// pack menu once constructed: remote through doorhost with no terminal;
// remote with the sysop's screen in a tmux pane (the door reaches the caller
// over tcp:); local, in a tmux pane with no caller.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>

#include "demo_door_session.h"
#include "proof_support.h"
#include "tmux_pane.h"

namespace bench {

namespace fs = std::filesystem;

// What the menu shows last, in the stream and on the screen.
inline const std::string kLastMenuRow = "qUORBEX pack #3";

struct DoorAtMenu {
  pid_t door = -1;
  std::unique_ptr<proof::Connection> caller;  // none in local mode
  int socket = -1;  // the caller's end (a second descriptor of it), for timing reads directly
  std::string failure;                         // empty when the menu came
};

class RemoteDoor {
 public:
  RemoteDoor(const fs::path& bin_dir, const fs::path& door_dir, const fs::path& scratch);
  DoorAtMenu& At() { return at_; }

 private:
  proof::Doorhost host_;
  DoorAtMenu at_;
};

class TmuxDoor {
 public:
  // com_port 1: a caller on tcp: to a listener of ours; 0: local mode.
  TmuxDoor(const fs::path& bin_dir, const fs::path& door_dir, const fs::path& scratch, int com_port);
  DoorAtMenu& At() { return at_; }

 private:
  std::unique_ptr<proof::LoopbackListener> listener_;
  std::unique_ptr<terminal_testing::TmuxPane> pane_;
  DoorAtMenu at_;
};

// The command line of a program run in a pane: `exec` so the pane's pid is its own.
std::string PaneCommand(const fs::path& dir, const std::string& environment, const std::string& program);

}  // namespace bench
