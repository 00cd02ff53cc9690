#include "private_directory.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace platform {

std::string MakePrivateDirectory(const std::string& prefix, std::string& error) {
  const std::string path = prefix + "XXXXXX";
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) {
    const int reason = errno;
    error = "cannot make the directory " + path + ": " + std::strerror(reason);
    errno = reason;  // for a caller that words its own message
    return {};
  }
  return name.data();
}

bool RemoveTree(const std::string& directory, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code code;
  if (fs::remove_all(directory, code) != static_cast<std::uintmax_t>(-1) && !code) return true;
  // An extractor may have made directories without write permission: open
  // them up and try once more.
  fs::permissions(directory, fs::perms::owner_all, fs::perm_options::add, code);
  for (auto it = fs::recursive_directory_iterator(directory, code); !code && it != fs::recursive_directory_iterator();
       it.increment(code)) {
    if (it->symlink_status(code).type() == fs::file_type::directory) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, code);
    }
  }
  code.clear();
  fs::remove_all(directory, code);
  if (code) {
    error = "cannot remove " + directory + ": " + code.message();
    return false;
  }
  return true;
}

}  // namespace platform
