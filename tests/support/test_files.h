// Files of a test: a scratch directory that goes when the test does, the
// current directory for a while, and a file written or read whole.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace test_files {

namespace fs = std::filesystem;

// A fresh directory of mode 0700, named `prefix` and six random characters
// inside `parent`; removed with all it holds (read-only parts too) when the
// object goes. Throws when it cannot be made.
class ScratchDirectory {
 public:
  explicit ScratchDirectory(const std::string& prefix = "qbx-test-", const fs::path& parent = fs::temp_directory_path());
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const fs::path& Path() const { return path_; }
  fs::path operator/(const fs::path& name) const { return path_ / name; }

 private:
  fs::path path_;
};

// Makes `directory` the current one while the object lives, then puts back
// the one there was.
class CurrentDirectory {
 public:
  explicit CurrentDirectory(const fs::path& directory);
  ~CurrentDirectory();
  CurrentDirectory(const CurrentDirectory&) = delete;
  CurrentDirectory& operator=(const CurrentDirectory&) = delete;

 private:
  fs::path previous_;
};

// Every byte of the file; empty when it cannot be read.
std::string ReadWhole(const fs::path& path);

// Makes the file hold exactly `bytes`, and the folders above it when they are
// missing. Throws when it cannot be written.
void WriteWhole(const fs::path& path, std::string_view bytes);

}  // namespace test_files
