#include "file_exists.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "test_files.h"

namespace {

int OpenDescriptors() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  while (readdir(d) != nullptr) ++n;
  closedir(d);
  return n;
}

TEST(FileExists, OnlyForPlainFilesThatOpenForReadingAndWriting) {
  const test_files::ScratchDirectory scratch("file_exists_test.", "/tmp");
  const std::string dir = scratch.Path();
  std::ofstream(dir + "/plain") << "x";
  std::ofstream(dir + "/readonly") << "x";
  chmod((dir + "/readonly").c_str(), 0444);
  mkdir((dir + "/dir").c_str(), 0755);
  symlink("plain", (dir + "/link").c_str());
  symlink("missing", (dir + "/dangling").c_str());
  const int descriptors = OpenDescriptors();

  EXPECT_TRUE(FileExists(dir + "/plain"));
  EXPECT_TRUE(FileExists(dir + "/link"));
  EXPECT_FALSE(FileExists(""));
  EXPECT_FALSE(FileExists(dir + "/missing"));
  EXPECT_FALSE(FileExists(dir + "/dangling"));
  EXPECT_FALSE(FileExists(dir + "/readonly"));
  EXPECT_FALSE(FileExists(dir + "/dir"));
  EXPECT_FALSE(FileExists(dir + "/nowhere/plain"));

  EXPECT_EQ(OpenDescriptors(), descriptors) << "FileExists left a file open";
}

}  // namespace
