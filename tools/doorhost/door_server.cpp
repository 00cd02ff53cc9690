#include "door_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "door_session.h"
#include "private_directory.h"
#include "program.h"
#include "signals.h"
#include "spawn_process.h"
#include "supervised_child.h"

namespace doorhost {

namespace {

std::string PeerName(const sockaddr_in& address) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
  return std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
}

std::string HowItEnded(int status) {
  if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    return "killed by signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
  }
  return "status " + std::to_string(status);
}

}  // namespace

DoorServer::~DoorServer() {
  platform::Loop().Remove(this);
  if (listener_ >= 0) close(listener_);
}

bool DoorServer::Listen(std::string& error) {
  // Non-blocking: each turn takes every caller waiting, until there is none.
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listener_ < 0) {
    error = std::string("cannot make a socket: ") + std::strerror(errno);
    return false;
  }
  const int on = 1;
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(options_.port));
  // The longest queue the system allows (the kernel caps the backlog at
  // net.core.somaxconn): a burst of callers waits there to be answered
  // instead of being connected by the kernel and never accepted.
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, kListenBacklog) != 0) {
    error = "cannot listen on 127.0.0.1:" + std::to_string(options_.port) + ": " + std::strerror(errno);
    return false;
  }
  socklen_t length = sizeof address;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);

  // An ending signal ends the serving at the loop's next turn; a child's
  // end wakes it.
  if (platform::signals::WakeDescriptor() < 0) {
    error = std::string("cannot watch signals: ") + std::strerror(errno);
    return false;
  }
  platform::signals::InstallProgramHandlers();
  platform::signals::WatchChildren();
  // What a door leaves running becomes our child when the door ends, so it
  // is reaped here rather than left a zombie.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  return true;
}

void DoorServer::Run() {
  std::fprintf(stderr, "doorhost: listening on 127.0.0.1:%d, door %s in %s\n", port_,
               options_.door_program.c_str(), options_.door_directory.c_str());
  platform::Loop().Add(this);
  try {
    platform::Loop().WaitUntil([] { return false; });
  } catch (const platform::ProgramExit&) {
    platform::signals::TakeTermination();
  }
  Shutdown();
}

short DoorServer::Events() const { return POLLIN; }

void DoorServer::OnReady(short revents) {
  if (!(revents & POLLIN)) return;
  for (int taken = 0; taken < kMostAcceptsPerTurn && Accept(); ++taken) {
  }
}

void DoorServer::OnWake() {
  ReapDoors();
  CheckEndingSessions(platform::MonotonicMs());
}

std::optional<std::uint64_t> DoorServer::Deadline() const {
  std::optional<std::uint64_t> next;
  const auto sooner = [&next](std::uint64_t due) { next = next ? std::min(*next, due) : due; };
  if (!ending_.empty()) sooner(next_ending_check_ms_);
  if (!doors_.empty() && CallerWatch::CheckIntervalMs(options_.idle_limit_s, options_.unread_limit_s) > 0)
    sooner(next_limits_check_ms_);
  for (const auto& [pid, door] : doors_) {
    if (const auto grace_end = door.caller.GraceEnd()) sooner(*grace_end);
    if (door.process->Reaped()) sooner(0);  // reaped on its own: finished on this turn
  }
  return next;
}

// Reaps too: a child's wake may have been taken by the turn that ended the
// serving on a signal.
void DoorServer::OnDeadline(std::uint64_t now_ms) {
  ReapDoors();
  if (!ending_.empty() && now_ms >= next_ending_check_ms_) CheckEndingSessions(now_ms);
  CheckCallers(now_ms);
}

void DoorServer::CheckCallers(std::uint64_t now_ms) {
  const int interval = CallerWatch::CheckIntervalMs(options_.idle_limit_s, options_.unread_limit_s);
  const bool limits_due = interval > 0 && now_ms >= next_limits_check_ms_;
  if (limits_due) next_limits_check_ms_ = now_ms + static_cast<std::uint64_t>(interval);
  for (auto& [pid, door] : doors_) {
    const auto grace_end = door.caller.GraceEnd();
    if (limits_due || (grace_end && now_ms >= *grace_end)) door.caller.Check(now_ms);
  }
}

// The door's own group is its process's to end (its grace the same); the
// members of its session in groups of their own are found in /proc.
void DoorServer::EndSession(pid_t door) {
  const auto running = doors_.find(door);
  if (running != doors_.end()) running->second.process->Terminate();
  if (SignalSession(door, SIGTERM) || running != doors_.end()) {
    const std::uint64_t now = platform::MonotonicMs();
    if (ending_.empty()) next_ending_check_ms_ = now + kEndingCheckMs;
    ending_.try_emplace(door, now + kShutdownGraceMs);
  }
}

void DoorServer::CheckEndingSessions(std::uint64_t now_ms) {
  next_ending_check_ms_ = now_ms + kEndingCheckMs;
  for (auto it = ending_.begin(); it != ending_.end();) {
    const pid_t session = it->first;
    const bool door_running = doors_.contains(session);
    if (now_ms >= it->second) SignalSession(session, SIGKILL);
    if (!door_running && SessionMembers(session).empty()) {
      it = ending_.erase(it);
    } else {
      ++it;
    }
  }
}

bool DoorServer::Accept() {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  const int connection = accept4(listener_, reinterpret_cast<sockaddr*>(&address), &length, SOCK_CLOEXEC);
  if (connection < 0) {
    if (errno == ECONNABORTED || errno == EINTR) return true;  // that caller is gone; others may wait
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      std::fprintf(stderr, "doorhost: accept: %s\n", std::strerror(errno));
    }
    return false;
  }
  const std::string peer = PeerName(address);
  if (doors_.size() >= static_cast<std::size_t>(options_.max_callers)) {
    TurnAway(connection, peer);
    return true;
  }
  // The door's driver gathers output into blocks itself.
  const int on = 1;
  setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  StartDoor(connection, peer);
  return true;
}

void DoorServer::TurnAway(int connection, const std::string& peer) {
  SayBusyAndHangUp(connection);
  std::fprintf(stderr, "doorhost: caller from %s turned away: %zu doors running\n", peer.c_str(), doors_.size());
}

void DoorServer::SayBusyAndHangUp(int connection) {
  static const char kBusy[] = "All lines are busy. Please call again later.\r\n";
  send(connection, kBusy, sizeof kBusy - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
  // What the caller sent already (a telnet client's first requests) is
  // taken, so that the close ends the connection in order rather than with
  // a reset that could throw the busy line away before it is read. A few
  // reads at most: a caller who keeps sending does not hold up the others.
  char discarded[4096];
  for (int read = 0; read < 4 && recv(connection, discarded, sizeof discarded, MSG_DONTWAIT) > 0; ++read) {
  }
  close(connection);
}

void DoorServer::StartDoor(int connection, const std::string& peer) {
  const int number = ++callers_served_;
  std::string error;
  const char* base = std::getenv("TMPDIR");
  const std::string directory =
      platform::MakePrivateDirectory(std::string(base && *base == '/' ? base : "/tmp") + "/doorhost-", error);
  if (directory.empty()) {
    std::fprintf(stderr, "doorhost: caller %d from %s: %s; turned away\n", number, peer.c_str(), error.c_str());
    SayBusyAndHangUp(connection);
    return;
  }
  // The door gets the caller as descriptor <connection>, /dev/null as its
  // standard input and output (its local screen is then headless: many doors
  // share this terminal), and our standard error. A session of its own:
  // Ctrl+C at doorhost reaches doorhost, which ends the doors; the door has
  // no controlling terminal, so its local screen is headless; and all it
  // starts can be found and ended with it.
  platform::SpawnRequest request;
  request.argv = {options_.door_program, "1", "38400", directory};
  request.environment = platform::EnvironmentWith(
      "FOSSIL_COM1", "fd:" + std::to_string(connection) + ",telnet" + (options_.utf8 ? ",utf8" : "") +
                         (options_.home ? ",home" : ""));
  request.directory = options_.door_directory;
  request.input = platform::kNullDevice;
  request.output = platform::kNullDevice;
  request.pass = {{connection, connection}};
  request.inherit_open_descriptors = true;
  request.group = platform::ChildGroup::kOwnSession;
  auto process = std::make_unique<platform::SupervisedChild>(kShutdownGraceMs);
  if (!process->Start(std::move(request))) {
    std::fprintf(stderr, "doorhost: caller %d from %s: cannot start a door: %s; turned away\n", number,
                 peer.c_str(), std::strerror(errno));
    platform::RemoveTree(directory, error);
    SayBusyAndHangUp(connection);
    return;
  }
  const pid_t pid = process->pid();
  // The first caller starts the one timer of the limits.
  if (doors_.empty()) {
    next_limits_check_ms_ = platform::MonotonicMs() +
                            static_cast<std::uint64_t>(CallerWatch::CheckIntervalMs(options_.idle_limit_s,
                                                                                    options_.unread_limit_s));
  }
  doors_.try_emplace(pid, std::move(process), connection, peer, directory, number, options_.idle_limit_s,
                     options_.unread_limit_s,
                     [this, pid, number, peer] {
                       if (ending_.contains(pid)) return;
                       std::fprintf(stderr, "doorhost: caller %d from %s is gone, the door did not end: ending it\n",
                                    number, peer.c_str());
                       EndSession(pid);
                     });
  std::fprintf(stderr, "doorhost: caller %d from %s connected: door pid %d in %s\n", number, peer.c_str(),
               static_cast<int>(pid), directory.c_str());
}

// Each ended child is looked at without being reaped first: a door's status
// is its SupervisedChild's to take (with wait4), only the others are reaped here.
void DoorServer::ReapDoors() {
  while (true) {
    siginfo_t info{};
    if (waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (info.si_pid == 0) break;
    const auto door = doors_.find(info.si_pid);
    if (door == doors_.end()) {
      waitpid(info.si_pid, nullptr, WNOHANG);
      continue;
    }
    door->second.process->OnWake();
    if (door->second.process->Running()) break;  // not taken: left for its own turn
  }
  std::vector<pid_t> ended;
  for (const auto& [pid, door] : doors_)
    if (door.process->Reaped()) ended.push_back(pid);
  for (const pid_t pid : ended) Finish(pid);
}

void DoorServer::Finish(pid_t pid) {
  auto door = doors_.extract(pid);
  if (door.empty()) return;
  const CallerLine& caller = door.mapped().caller;
  const int status = door.mapped().process->Status();
  EndSession(pid);  // whatever the door left running
  std::string error;
  const bool removed = platform::RemoveTree(caller.directory(), error);
  std::fprintf(stderr, "doorhost: caller %d from %s left: door ended with %s%s%s\n", caller.number(),
               caller.peer().c_str(), HowItEnded(status).c_str(), removed ? "" : "; ", removed ? "" : error.c_str());
  // Only now (as `door` goes) the caller is hung up on: the door and its
  // directory are gone, and the log already tells how the door ended.
}

void DoorServer::Shutdown() {
  close(listener_);
  listener_ = -1;
  if (!doors_.empty()) std::fprintf(stderr, "doorhost: ending %zu doors\n", doors_.size());
  for (const auto& [pid, door] : doors_) EndSession(pid);
  while (true) {
    try {
      platform::Loop().WaitUntil([this] { return doors_.empty() && ending_.empty(); });
      break;
    } catch (const platform::ProgramExit&) {
      platform::signals::TakeTermination();  // the doors are being ended already
    }
  }
  platform::Loop().Remove(this);
  std::fprintf(stderr, "doorhost: stopped\n");
}

}  // namespace doorhost
