#include "installed_door.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "demo_door_session.h"
#include "proof_support.h"
#include "spawn_process.h"

namespace install_testing {

CommandResult RunKeepingOutput(const std::vector<std::string>& argv, const std::string& input, const fs::path& directory) {
  CommandResult result;
  int to_child[2];
  int from_child[2];
  if (::pipe2(to_child, O_CLOEXEC) != 0) return result;
  if (::pipe2(from_child, O_CLOEXEC) != 0) {
    ::close(to_child[0]);
    ::close(to_child[1]);
    return result;
  }
  platform::SpawnRequest request;
  request.argv = argv;
  request.search_path = true;
  request.directory = directory.string();
  request.input = to_child[0];
  request.output = from_child[1];
  request.error = from_child[1];
  request.inherit_open_descriptors = true;
  request.group = platform::ChildGroup::kOwnGroup;
  const pid_t pid = platform::Spawn(request);
  ::close(to_child[0]);
  ::close(from_child[1]);
  // The inputs are a few keys: they fit the pipe, so writing them first cannot block.
  if (pid > 0 && !input.empty()) {
    [[maybe_unused]] const ssize_t written = ::write(to_child[1], input.data(), input.size());
  }
  ::close(to_child[1]);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  char buffer[4096];
  while (pid > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      ::kill(-pid, SIGKILL);
      result.output += "\n[killed after two minutes]";
      break;
    }
    pollfd output{from_child[0], POLLIN, 0};
    if (::poll(&output, 1, static_cast<int>(left.count())) <= 0) continue;
    const ssize_t got = ::read(from_child[0], buffer, sizeof buffer);
    if (got <= 0) break;
    result.output.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(from_child[0]);
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid) result.exit_code = platform::ExitCodeOf(status);
  return result;
}

std::string CallCopyOfTemplate(const fs::path& bin_dir, const fs::path& template_dir, const fs::path& scratch) {
  const fs::path door = scratch / "door";
  const CommandResult copy = RunKeepingOutput({"cp", "-r", template_dir.string(), door.string()});
  if (copy.exit_code != 0) return "cp -r failed: " + copy.output;
  proof::Doorhost host(bin_dir, door, scratch / "doorhost.log");
  if (host.Port() <= 0) return "doorhost did not listen:\n" + host.Log();
  const proof::DemoSession session = proof::CallDemoDoor(host, 1);
  if (!session.failure.empty()) return session.failure + "\n" + host.Log();
  if (session.files.empty()) return "the pack gave no files";
  if (session.pauses < 1) return "the roster, longer than a screen, was shown without a pause";
  if (host.After("exit code ").substr(0, 1) != "0") return "the door did not end with exit code 0:\n" + host.Log();
  return "";
}

pid_t StartDoorCommand(const std::vector<std::string>& argv, const fs::path& directory, int caller_fd,
                       const fs::path& log) {
  const int log_fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  platform::SpawnRequest request;
  request.argv = argv;
  request.search_path = true;
  request.directory = directory.string();
  request.input = caller_fd >= 0 ? caller_fd : platform::kNullDevice;
  request.output = request.input;
  if (log_fd >= 0) request.error = log_fd;
  request.inherit_open_descriptors = true;
  request.group = platform::ChildGroup::kOwnSession;
  const pid_t pid = platform::Spawn(request);
  if (log_fd >= 0) ::close(log_fd);
  return pid;
}

int WaitForExit(pid_t pid, std::chrono::milliseconds limit) {
  if (pid <= 0) return -1;
  int status = 0;
  if (proof::WaitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, limit)) {
    return platform::ExitCodeOf(status);
  }
  ::kill(-pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return -1;
}

CommandResult ShowManPage(const std::vector<std::string>& man_arguments) {
  std::vector<std::string> argv = {"env", "LC_ALL=C.UTF-8", "MANWIDTH=80", "MANPAGER=cat", "PAGER=cat", "man", "-P", "cat"};
  argv.insert(argv.end(), man_arguments.begin(), man_arguments.end());
  return RunKeepingOutput(argv);
}

}  // namespace install_testing
