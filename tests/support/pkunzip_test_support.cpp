#include "pkunzip_test_support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "spawn_process.h"
#include "test_files.h"

namespace pkunzip::testing {

RunResult RunProgram(const std::vector<std::string>& argv, const std::string& directory) {
  int output[2];
  int input[2];
  if (pipe2(output, O_CLOEXEC) != 0 || pipe2(input, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  platform::SpawnRequest request;
  request.argv = argv;
  request.search_path = true;
  request.directory = directory;
  request.input = input[0];
  request.output = output[1];
  request.error = output[1];
  request.inherit_open_descriptors = true;
  request.in_child = [] { alarm(60); };
  const pid_t pid = platform::Spawn(request);
  const int spawn_error = errno;
  close(output[1]);
  close(input[0]);
  if (pid < 0) {
    close(output[0]);
    close(input[1]);
    return {127, "cannot run " + argv.at(0) + ": " + std::strerror(spawn_error) + "\n"};
  }
  RunResult result;
  char buffer[4096];
  ssize_t n;
  while ((n = read(output[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, static_cast<std::size_t>(n));
  close(output[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  close(input[1]);
  result.exit_code = platform::ExitCodeOf(status);
  return result;
}

std::vector<std::string> ListDirectory(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool IsRunning(pid_t pid) {
  const std::string stat = test_files::ReadWhole("/proc/" + std::to_string(pid) + "/stat");
  return !stat.empty() && stat.find(") Z ") == std::string::npos;
}

std::string PkunzipPath() { return std::string(QBX_BIN_DIR) + "/pkunzip.exe"; }

void PatchBytes(const std::string& path, const std::string& from, const std::string& to) {
  if (from.size() != to.size()) throw std::invalid_argument("PatchBytes needs equal lengths");
  std::string bytes = test_files::ReadWhole(path);
  int count = 0;
  for (std::size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + 1)) {
    bytes.replace(at, from.size(), to);
    ++count;
  }
  if (count == 0) throw std::runtime_error("nothing to patch in " + path);
  WriteWhole(path, bytes);
}

}  // namespace pkunzip::testing
