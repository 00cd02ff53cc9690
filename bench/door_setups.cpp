#include "door_setups.h"

#include <unistd.h>

#include <chrono>

namespace bench {
namespace {

using namespace std::chrono_literals;

fs::path TempDirectory(const fs::path& scratch, const std::string& name) {
  const fs::path dir = scratch / name;
  fs::create_directories(dir);
  return dir;
}

}  // namespace

std::string PaneCommand(const fs::path& dir, const std::string& environment, const std::string& program) {
  return "cd '" + dir.string() + "' && " + environment + " exec " + program;
}

RemoteDoor::RemoteDoor(const fs::path& bin_dir, const fs::path& door_dir, const fs::path& scratch)
    : host_(bin_dir, door_dir, scratch / "doorhost.log") {
  if (host_.Port() < 0) {
    at_.failure = "doorhost did not start: " + host_.Log();
    return;
  }
  const int socket = proof::ConnectLoopback(host_.Port());
  at_.socket = ::dup(socket);
  at_.caller = std::make_unique<proof::Connection>(socket);
  const std::string connected =
      host_.After("from 127.0.0.1:" + std::to_string(at_.caller->LocalPort()) + " connected: door pid ");
  at_.door = std::atoi(connected.c_str());
  if (at_.door <= 0 || !at_.caller->Hear(kLastMenuRow, 30s)) at_.failure = "no menu through doorhost";
}

TmuxDoor::TmuxDoor(const fs::path& bin_dir, const fs::path& door_dir, const fs::path& scratch, int com_port) {
  const std::string name = com_port ? "tmux-remote" : "tmux-local";
  std::string environment;
  if (com_port) {
    listener_ = std::make_unique<proof::LoopbackListener>();
    environment = "FOSSIL_COM1=tcp:127.0.0.1:" + std::to_string(listener_->Port());
  }
  pane_ = std::make_unique<terminal_testing::TmuxPane>(
      80, 25,
      PaneCommand(door_dir, environment,
                  (bin_dir / "pakshow").string() + " " + std::to_string(com_port) + " 38400 " +
                      TempDirectory(scratch, name).string()));
  at_.door = std::atoi(pane_->Display("#{pane_pid}").c_str());
  if (com_port) {
    const int socket = listener_->Accept(30s);
    at_.socket = ::dup(socket);
    at_.caller = std::make_unique<proof::Connection>(socket);
    if (!at_.caller->Hear(kLastMenuRow, 30s)) at_.failure = "no menu for the caller in " + name;
  }
  if (!terminal_testing::WaitUntil([&] { return terminal_testing::Shows(pane_->Capture(), kLastMenuRow); }, 30s))
    at_.failure = "no menu on the screen in " + name + ":\n" + terminal_testing::Dump(pane_->Capture());
}

}  // namespace bench
