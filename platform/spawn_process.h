// Starting a child program: vfork, the child's set-up, exec. Every program,
// tool and test that starts a child goes through Spawn; a child watched
// from its start to its reaping on the loop is a SupervisedChild
// (supervised_child.h), other waits stay with the caller. (Not named
// spawn.h: this folder is on many include paths, and <spawn.h> is the C
// library's.)
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// What a standard descriptor of the child becomes: one of these or a
// descriptor of ours.
constexpr int kInheritDescriptor = -1;
constexpr int kNullDevice = -2;  // /dev/null, open for reading and writing

// A descriptor of ours that the child has as `number`.
struct PassedDescriptor {
  int ours = -1;
  int number = -1;
};

enum class ChildGroup {
  kOurs,        // stays in our process group
  kOwnGroup,    // leads a process group of its own
  kOwnSession,  // leads a session of its own, without a controlling terminal
};

struct SpawnRequest {
  std::vector<std::string> argv;
  std::string program;       // what runs; empty: argv[0]
  bool search_path = false;  // a program without a '/' is looked for in PATH
  // Whole "NAME=value" entries; none: ours.
  std::optional<std::vector<std::string>> environment;
  std::string directory;  // where it starts; empty: where we are
  int input = kInheritDescriptor;
  int output = kInheritDescriptor;
  int error = kInheritDescriptor;
  // Besides the three standard ones, only these reach the child, unless
  // `inherit_open_descriptors` lets every descriptor without close-on-exec through.
  std::vector<PassedDescriptor> pass;
  bool inherit_open_descriptors = false;
  ChildGroup group = ChildGroup::kOurs;
  // A terminal whose foreground the child's group takes (with kOwnGroup).
  int foreground_terminal = -1;
  bool die_with_parent = false;  // SIGKILL when we die first
  // Signals the child gets at their default action even when we were started
  // with them ignored. Others we ignore stay ignored, as under nohup; a
  // handler of ours is never the child's, and nothing is blocked in it.
  std::vector<int> default_even_if_ignored;
  // Runs in the child just before exec, while it still shares our memory
  // (vfork): async-signal-safe calls only, and nothing of ours written.
  std::function<void()> in_child;
  // Runs in our process right after fork, before any signal of ours can be
  // handled: the place to note the child where a handler finds it.
  std::function<void(pid_t)> after_fork;
};

// Starts the child. Returns its pid, or -1 with errno when fork, the child's
// set-up (its directory, say) or exec failed; a child that failed has already
// been waited for.
pid_t Spawn(const SpawnRequest& request);

// A child of ours that runs `body` without exec and exits with what it
// returns (tests that need a process of their own, e.g. to change its user).
// Returns its pid, or -1 with errno.
pid_t ForkRunning(const std::function<int()>& body);

// Our environment with NAME=value in place of any NAME it holds.
std::vector<std::string> EnvironmentWith(std::string_view name, std::string_view value);
// The same changes to a given environment; Unset takes NAME out.
void SetVariable(std::vector<std::string>& environment, std::string_view name, std::string_view value);
void UnsetVariable(std::vector<std::string>& environment, std::string_view name);

// The exit code of a wait status; 128 + the signal when a signal ended it.
int ExitCodeOf(int status);

}  // namespace platform
