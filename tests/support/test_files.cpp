#include "test_files.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "private_directory.h"

namespace test_files {

ScratchDirectory::ScratchDirectory(const std::string& prefix, const fs::path& parent) {
  std::string error;
  path_ = platform::MakePrivateDirectory((parent / prefix).string(), error);
  if (path_.empty()) throw std::runtime_error(error);
}

ScratchDirectory::~ScratchDirectory() {
  std::string ignored;
  platform::RemoveTree(path_.string(), ignored);
}

CurrentDirectory::CurrentDirectory(const fs::path& directory) : previous_(fs::current_path()) {
  fs::current_path(directory);
}

CurrentDirectory::~CurrentDirectory() {
  std::error_code ignored;
  fs::current_path(previous_, ignored);
}

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace test_files
