#include "demo_door_session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "proof_support.h"
#include "spawn_process.h"
#include "test_files.h"

namespace proof {
namespace {

using namespace std::chrono_literals;

const std::string kDown = "\x1B[B";
const std::string kLastMenuRow = "qUORBEX pack #3";
const std::string kUnzipping = "HOLD ON - UNZIPPING ANSI PACK";
const std::string kPause = "-/-Pause-/-";
const std::string kPressAKey = "press a key";
const std::string kClearing = "HOLD ON - CLEARING TEMP DIRECTORY";

// Runs a hook once: at its place, or on the way out of a failed session.
class Once {
 public:
  explicit Once(const std::function<void()>& hook) : hook_(hook) {}
  ~Once() { (*this)(); }
  void operator()() {
    if (!done_ && hook_) hook_();
    done_ = true;
  }

 private:
  const std::function<void()>& hook_;
  bool done_ = false;
};

void PlayFromMenu(Connection& caller, int pack, DemoSession& session, Once& at_menu, const SessionHooks& hooks,
                  const CallerKeys& keys = {});

}  // namespace

pid_t StartDoorAsBbs(const fs::path& bin_dir, const fs::path& door_dir, const std::string& setting, int input,
                     int output, const fs::path& temp, int pass) {
  platform::SpawnRequest request;
  request.argv = {(bin_dir / "pakshow").string(), "1", "38400", temp.string()};
  request.environment = platform::EnvironmentWith("FOSSIL_COM1", setting);
  request.directory = door_dir.string();
  request.input = input;
  request.output = output;
  request.error = platform::kNullDevice;
  if (pass >= 0) request.pass = {{pass, 3}};
  request.group = platform::ChildGroup::kOwnSession;
  return platform::Spawn(request);
}

Doorhost::Doorhost(const fs::path& bin_dir, const fs::path& door_dir, const fs::path& log,
                   const std::vector<std::string>& wrapper, const std::vector<std::string>& options)
    : log_(log), wrapped_(!wrapper.empty()) {
  std::vector<std::string> argv = wrapper;
  for (const std::string& word : {(bin_dir / "doorhost").string(), std::string("--port"), std::string("0"),
                                  std::string("--door-dir"), door_dir.string(), std::string("--door"),
                                  (bin_dir / "pakshow").string()}) {
    argv.push_back(word);
  }
  argv.insert(argv.end(), options.begin(), options.end());
  const int log_fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  platform::SpawnRequest request;
  request.argv = argv;
  request.search_path = true;
  request.input = platform::kNullDevice;
  request.output = platform::kNullDevice;
  if (log_fd >= 0) request.error = log_fd;
  request.inherit_open_descriptors = true;
  request.group = platform::ChildGroup::kOwnGroup;
  pid_ = platform::Spawn(request);
  if (log_fd >= 0) ::close(log_fd);
}

Doorhost::~Doorhost() {
  // doorhost itself is ended, so that a wrapper such as strace finishes its
  // work and ends by itself; the whole group only if that takes too long.
  if (pid_ <= 0) return;
  pid_t doorhost = pid_;
  if (wrapped_) {
    const std::string children = test_files::ReadWhole("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) + "/children");
    doorhost = children.empty() ? -pid_ : std::stoi(children);
  }
  ::kill(doorhost, SIGTERM);
  if (!WaitUntil([&] { return ::waitpid(pid_, nullptr, WNOHANG) == pid_; }, 10s)) {
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

std::string Doorhost::Log() const { return test_files::ReadWhole(log_); }

std::string Doorhost::After(const std::string& marker) const {
  std::string found;
  WaitUntil(
      [&] {
        const std::string log = Log();
        const std::size_t at = log.find(marker);
        if (at == std::string::npos) return false;
        const std::size_t end = log.find('\n', at);
        if (end == std::string::npos) return false;
        found = log.substr(at + marker.size(), end - at - marker.size());
        return true;
      },
      10s);
  return found;
}

int Doorhost::Port() const {
  const std::string rest = After("listening on 127.0.0.1:");
  return rest.empty() ? -1 : std::stoi(rest);
}

DemoSession CallDemoDoor(const Doorhost& host, int pack, const SessionHooks& hooks) {
  DemoSession session;
  Once at_menu(hooks.at_menu);
  Connection caller(ConnectLoopback(host.Port()));
  if (!caller.Open()) {
    session.failure = "cannot connect";
    return session;
  }
  // "... connected: door pid <pid> in <directory>"
  const std::string connected =
      host.After("from 127.0.0.1:" + std::to_string(caller.LocalPort()) + " connected: door pid ");
  const std::size_t in = connected.find(" in ");
  if (in == std::string::npos) {
    session.failure = "doorhost did not log the caller";
    return session;
  }
  session.door = std::stoi(connected.substr(0, in));
  session.directory = connected.substr(in + 4);
  PlayFromMenu(caller, pack, session, at_menu, hooks);
  return session;
}

void PlayDemoSession(Connection& caller, int pack, DemoSession& session, const SessionHooks& hooks,
                     const CallerKeys& keys) {
  Once at_menu(hooks.at_menu);
  PlayFromMenu(caller, pack, session, at_menu, hooks, keys);
}

namespace {

void PlayFromMenu(Connection& caller, int pack, DemoSession& session, Once& at_menu, const SessionHooks& hooks,
                  const CallerKeys& keys) {
  auto hear = [&](const std::string& text, std::size_t from) {
    if (caller.Hear(text, 30s, from)) return true;
    session.failure = "never heard \"" + text + "\" after byte " + std::to_string(from);
    return false;
  };
  if (!hear(kLastMenuRow, 0)) return;
  // Made before the menu is drawn.
  const fs::path extraction = DoorExtractionDirectory(session.directory);
  at_menu();
  std::string downs;
  for (int i = 0; i < pack; ++i) downs += kDown;
  caller.Send(downs + keys.between + keys.enter);
  if (!hear(kUnzipping, 0)) return;
  const std::size_t list_start = caller.Heard().find(kUnzipping);
  // The list is drawn once the extracted files are listed; its last row is
  // the last name in byte order.
  if (!WaitUntil([&] { return !Listing(extraction).empty(); }, 30s)) {
    session.failure = "nothing extracted into " + extraction.string();
    return;
  }
  if (!hear("\x1B[2J", list_start)) return;
  session.files = Listing(extraction);
  if (!hear(session.files.back(), list_start)) return;
  session.files = Listing(extraction);

  std::size_t from = caller.Heard().size();
  caller.Send(keys.between + keys.enter);
  for (;;) {
    if (!WaitUntil(
            [&] {
              caller.Drain();
              return caller.Heard().find(kPause, from) != std::string::npos ||
                     caller.Heard().find(kPressAKey, from) != std::string::npos || caller.Ended();
            },
            30s) ||
        caller.Ended()) {
      session.failure = "the file view stopped after byte " + std::to_string(from);
      return;
    }
    const std::size_t pause = caller.Heard().find(kPause, from);
    const std::size_t end = caller.Heard().find(kPressAKey, from);
    if (end != std::string::npos && (pause == std::string::npos || end < pause)) {
      from = end + kPressAKey.size();
      break;
    }
    ++session.pauses;
    from = pause + kPause.size();
    caller.Send(" " + keys.between);
  }
  caller.Send(" ");
  if (!hear(session.files.back(), from)) return;
  from = caller.Heard().size();
  caller.Send(keys.between + "\x1B");
  if (!hear(kClearing, from)) return;
  if (!hear(kLastMenuRow, caller.Heard().find(kClearing, from))) return;
  if (hooks.before_leaving) hooks.before_leaving();
  caller.Send("\x1B");
  if (!caller.HearEnd(30s)) {
    session.failure = "the door did not hang up after the caller left";
    return;
  }
  session.stream = caller.Heard();
}

}  // namespace
}  // namespace proof
