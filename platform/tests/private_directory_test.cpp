#include "private_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class PrivateDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qbx-private-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    parent_ = tmpl;
  }
  void TearDown() override {
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(parent_, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored)) {
      if (!it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(parent_);
  }
  fs::path parent_;
};

TEST_F(PrivateDirectoryTest, MadeForThisUserAloneWithTheGivenPrefix) {
  std::string error;
  const std::string made = platform::MakePrivateDirectory((parent_ / ".door-").string(), error);
  ASSERT_FALSE(made.empty()) << error;
  EXPECT_EQ(fs::path(made).parent_path(), parent_);
  EXPECT_TRUE(fs::path(made).filename().string().starts_with(".door-"));
  EXPECT_EQ(fs::path(made).filename().string().size(), 6u + 6u);
  struct stat st;
  ASSERT_EQ(::stat(made.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);

  const std::string nowhere = platform::MakePrivateDirectory((parent_ / "missing" / ".door-").string(), error);
  EXPECT_TRUE(nowhere.empty());
  EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}

// What a killed extractor leaves: a staging directory with files, one
// subdirectory without write permission, and a link to a file outside.
TEST_F(PrivateDirectoryTest, RemovedWholeWithoutFollowingLinks) {
  std::string error;
  const fs::path made = platform::MakePrivateDirectory((parent_ / ".door-").string(), error);
  ASSERT_FALSE(made.empty()) << error;
  const fs::path staging = made / ".pkunzip-abc123";
  fs::create_directories(staging / "locked");
  std::ofstream(staging / "A.ANS") << "a";
  std::ofstream(staging / "locked" / "B.ANS") << "b";
  ::chmod((staging / "locked").c_str(), 0500);
  std::ofstream(parent_ / "outside.txt") << "must stay";
  fs::create_symlink(parent_ / "outside.txt", made / "LINK.ANS");
  fs::create_directory_symlink(parent_, staging / "UP");

  EXPECT_TRUE(platform::RemoveTree(made.string(), error)) << error;
  EXPECT_FALSE(fs::exists(made));
  std::ifstream outside(parent_ / "outside.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(outside), {}), "must stay");
  EXPECT_TRUE(platform::RemoveTree((parent_ / "never-made").string(), error)) << "nothing to remove is no failure";
}

}  // namespace
