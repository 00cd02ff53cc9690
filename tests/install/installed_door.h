// What the install and package tests share: programs run with their output
// kept, and a caller's session with a copy of an installed door template.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace install_testing {

namespace fs = std::filesystem;

struct CommandResult {
  int exit_code = -1;  // 128 + the signal for a killed program; -1 when it could not run
  std::string output;  // standard output and standard error, in the order written
};

// Runs `argv` (searched in PATH) in `directory` (empty: the current one) with
// `input` on standard input; a program still running after two minutes is
// killed.
CommandResult RunKeepingOutput(const std::vector<std::string>& argv, const std::string& input = "",
                  const fs::path& directory = {});

// Copies `template_dir` into `scratch` with `cp -r`, as the sysop guide says,
// and plays a whole demo session through the `doorhost` and `pakshow` in
// `bin_dir`, opening the member roster pack and viewing its first file
// through every pause. Empty when it went through, else what went wrong.
std::string CallCopyOfTemplate(const fs::path& bin_dir, const fs::path& template_dir, const fs::path& scratch);

// Starts `argv` in `directory` as a BBS starts a door: in a session of its
// own (no controlling terminal), `caller_fd` as standard input and output
// (-1: /dev/null there), standard error into `log`.
pid_t StartDoorCommand(const std::vector<std::string>& argv, const fs::path& directory, int caller_fd,
                       const fs::path& log);
// Its exit code once it ended within `limit`; otherwise its group is killed
// and the answer is -1.
int WaitForExit(pid_t pid, std::chrono::milliseconds limit);

// `man` with these arguments, as it shows a page on an 80-column UTF-8 screen.
CommandResult ShowManPage(const std::vector<std::string>& man_arguments);

}  // namespace install_testing
