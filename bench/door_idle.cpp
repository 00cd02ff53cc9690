// The idle door at the pack menu, the three ways it runs (door_setups.h), all
// measured over the same window: wake-ups a second (voluntary context
// switches) and percent of one core. Beside them the comparison: a program
// blocked in read() on the same kind of descriptor (a TCP socket from a
// caller who sends nothing; a tmux pane's terminal).
//   door_idle <bin dir> <door dir> <seconds>
// Prints "name value" lines.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "door_setups.h"
#include "process_stats.h"
#include "spawn_process.h"
#include "test_files.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// blocking_read with a TCP socket as its standard input, the caller silent.
class SocketReader {
 public:
  explicit SocketReader(const fs::path& program) : caller_(proof::ConnectLoopback(listener_.Port())) {
    const int socket = listener_.Accept(10s);
    platform::SpawnRequest request;
    request.argv = {program.string()};
    request.input = socket;
    request.inherit_open_descriptors = true;
    pid_ = platform::Spawn(request);
    ::close(socket);
  }
  ~SocketReader() {
    caller_.Hangup();
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  pid_t Pid() const { return pid_; }

 private:
  proof::LoopbackListener listener_;
  proof::Connection caller_;
  pid_t pid_ = -1;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: door_idle <bin dir> <door dir> <seconds>\n");
    return 2;
  }
  const fs::path bin_dir = fs::absolute(argv[1]);
  const fs::path door_dir = fs::absolute(argv[2]);
  const double seconds = std::atof(argv[3]);
  const fs::path blocking_read = fs::absolute(argv[0]).parent_path() / "blocking_read";
  test_files::ScratchDirectory scratch("qbx-door-idle-");

  bench::RemoteDoor remote(bin_dir, door_dir, scratch.Path());
  bench::TmuxDoor tmux_remote(bin_dir, door_dir, scratch.Path(), 1);
  bench::TmuxDoor local(bin_dir, door_dir, scratch.Path(), 0);
  SocketReader socket_reader(blocking_read);
  terminal_testing::TmuxPane tty_pane(80, 25, bench::PaneCommand(scratch.Path(), "", blocking_read.string()));
  const pid_t tty_reader = std::atoi(tty_pane.Display("#{pane_pid}").c_str());

  struct Watched {
    const char* name;
    pid_t pid;
    const std::string* failure;
  };
  const std::string none;
  const std::vector<Watched> watched = {
      {"remote", remote.At().door, &remote.At().failure},
      {"tmux_remote", tmux_remote.At().door, &tmux_remote.At().failure},
      {"local", local.At().door, &local.At().failure},
      {"socket_read", socket_reader.Pid(), &none},
      {"tty_read", tty_reader, &none},
  };
  for (const Watched& w : watched) {
    if (!w.failure->empty() || w.pid <= 0) {
      std::fprintf(stderr, "door_idle: %s: %s\n", w.name, w.failure->c_str());
      return 1;
    }
  }
  std::vector<bench::ProcessTimes> before;
  for (const Watched& w : watched) before.push_back(bench::TimesOf(w.pid));
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (std::size_t i = 0; i < watched.size(); ++i) {
    const bench::IdleCost cost = bench::CostBetween(before[i], bench::TimesOf(watched[i].pid), wall);
    std::printf("%s_wakeups_per_s %.2f\n", watched[i].name, cost.wakeups_per_second);
    std::printf("%s_cpu_percent %.4f\n", watched[i].name, cost.cpu_percent);
  }
  std::printf("idle_seconds %.1f\n", wall);
  return 0;
}
