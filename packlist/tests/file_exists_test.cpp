#include "file_exists.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

int OpenDescriptors() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  while (readdir(d) != nullptr) ++n;
  closedir(d);
  return n;
}

TEST(FileExists, OnlyForPlainFilesThatOpenForReadingAndWriting) {
  char pattern[] = "/tmp/file_exists_test.XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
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
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
