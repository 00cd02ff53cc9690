#include "file_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include "dos_error.h"
#include "dos_file.h"

namespace platform {
namespace {

// What stat tells of a file that would not do; `what` names the missing right.
std::string ProblemOf(std::string_view name, const char* what) {
  struct stat st;
  if (::stat(std::string(name).c_str(), &st) != 0) return "missing";
  if (!S_ISREG(st.st_mode)) return "not a plain file";
  return std::string("not ") + what + " by uid " + std::to_string(::geteuid());
}

}  // namespace

std::string ReadWriteProblem(std::string_view name) {
  dos::File file;
  if (file.Open(name, dos::Access::kReadWrite) == dos::kOk) return {};
  return ProblemOf(name, "readable and writable");
}

std::string ExecuteProblem(std::string_view name) {
  const std::string path(name);
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0) return {};
  return ProblemOf(name, "executable");
}

}  // namespace platform
