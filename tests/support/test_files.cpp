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

void WriteWhole(const fs::path& path, std::string_view bytes) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace test_files
