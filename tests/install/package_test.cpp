// The Debian package that `cpack -G DEB` makes (the ctest fixture in this
// folder's CMakeLists.txt builds it): its control fields and contents, and,
// lintian's word on it; as root, installed on this machine with apt-get, the
// installed door run on a copy of the installed template, and removed again
// with apt-get. The machine is left as it was found: the test stays away when the
// package or any of its files is already there, holds a lock so that two
// runs never meet, and purges the package on every way out.
#include <fcntl.h>
#include <fnmatch.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "installed_door.h"
#include "proof_support.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;
using install_testing::CommandResult;
using install_testing::RunKeepingOutput;
using namespace std::chrono_literals;

const fs::path kPackageDir = QBX_PACKAGE_DIR;
const std::string kPackage = "quorbex";

fs::path PackageFile() {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(kPackageDir, error)) {
    if (entry.path().extension() == ".deb") return entry.path();
  }
  return {};
}

std::string Field(const fs::path& deb, const std::string& name) {
  std::string value = RunKeepingOutput({"dpkg-deb", "-f", deb.string(), name}).output;
  while (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

struct Member {
  std::string path;  // without the leading "."
  char type;         // 'd', '-' or 'l'
  std::string owner;
  std::string link_target;
};

// dpkg-deb -c: "drwxr-xr-x root/root 0 2026-12-22 06:00 ./usr/bin/" and
// "lrwxrwxrwx root/root 0 ... ./usr/x -> /usr/y".
std::vector<Member> Contents(const fs::path& deb) {
  std::vector<Member> members;
  std::istringstream lines(RunKeepingOutput({"dpkg-deb", "-c", deb.string()}).output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string mode, owner, size, date, time, path, arrow, target;
    words >> mode >> owner >> size >> date >> time >> path >> arrow >> target;
    if (path.size() < 2 || path.front() != '.') continue;
    path.erase(0, 1);
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    members.push_back({path, mode[0], owner, target});
  }
  return members;
}

class DebianPackage : public ::testing::Test {
 protected:
  void SetUp() override {
    deb_ = PackageFile();
    ASSERT_FALSE(deb_.empty()) << "no .deb in " << kPackageDir << ": it is made by the ctest fixture install.package";
  }
  fs::path deb_;
};

TEST_F(DebianPackage, ControlNamesThePackageAndWhatItNeeds) {
  EXPECT_EQ(Field(deb_, "Package"), kPackage);
  EXPECT_EQ(Field(deb_, "Architecture") + "\n", RunKeepingOutput({"dpkg", "--print-architecture"}).output);
  const std::string depends = Field(deb_, "Depends");
  for (const char* needed : {"unzip", "libc6"}) {
    EXPECT_NE((", " + depends + ",").find(std::string(", ") + needed), std::string::npos) << needed << " in " << depends;
  }
  EXPECT_FALSE(Field(deb_, "Maintainer").empty());
  EXPECT_NE(Field(deb_, "Description").find('\n'), std::string::npos) << "a summary and a long description";
}

TEST_F(DebianPackage, HoldsEverythingUnderUsrOwnedByRootWithoutAbsoluteLinks) {
  const std::vector<Member> members = Contents(deb_);
  ASSERT_FALSE(members.empty());
  std::set<std::string> paths;
  for (const Member& member : members) {
    paths.insert(member.path);
    EXPECT_TRUE(member.path == "/" || member.path.rfind("/usr/", 0) == 0 || member.path == "/usr") << member.path;
    EXPECT_EQ(member.owner, "root/root") << member.path;
    if (member.type == 'l') {  // Debian keeps links inside /usr relative
      EXPECT_NE(member.link_target.front(), '/') << member.path << " -> " << member.link_target;
    }
  }
  for (const char* path : {"/usr/bin/pakshow", "/usr/bin/applyform", "/usr/bin/packedit", "/usr/bin/doorhost",
                           "/usr/libexec/quorbex/pkunzip.exe", "/usr/share/man/man1/pakshow.1.gz",
                           "/usr/share/quorbex/door/packs.dat", "/usr/share/quorbex/door/pkunzip.exe",
                           "/usr/share/doc/quorbex/sysop-guide.md", "/usr/share/doc/quorbex/copyright",
                           "/usr/share/doc/quorbex/changelog.gz", "/usr/share/quorbex/door/pakshow-stdio.sh",
                           "/usr/share/quorbex/door/pakshow-socket.sh", "/usr/share/quorbex/door/pakshow-door32.sh",
                           "/usr/share/quorbex/door/pakshow-fd.sh"}) {
    EXPECT_EQ(paths.count(path), 1u) << path;
  }
}

// Every error and warning lintian knows of, none of them overridden.
TEST_F(DebianPackage, LintianFindsNothingToSay) {
  std::vector<std::string> lintian = {"lintian", "--fail-on", "error,warning"};
  if (::geteuid() == 0) lintian.push_back("--allow-root");
  lintian.push_back(deb_.string());
  if (RunKeepingOutput({"sh", "-c", "command -v lintian"}).exit_code != 0) {
    GTEST_SKIP() << "lintian is not installed (scripts/install-deps.sh installs it)";
  }
  const CommandResult lint = RunKeepingOutput(lintian);
  EXPECT_EQ(lint.exit_code, 0) << lint.output;
  EXPECT_EQ(lint.output, "");
}

// Ends only when `command` did not fail on the lock that apt and dpkg take:
// other people install packages on this machine too.
CommandResult RunDpkg(const std::vector<std::string>& command) {
  CommandResult result;
  for (int attempt = 0; attempt < 100; ++attempt) {
    result = RunKeepingOutput(command);
    if (result.exit_code == 0 || result.output.find("lock") == std::string::npos) break;
    std::this_thread::sleep_for(3s);
  }
  return result;
}

// dpkg's word on the package; empty when dpkg does not know it at all.
std::string Status() {
  const CommandResult query = RunKeepingOutput({"dpkg-query", "-W", "-f=${Status}", kPackage});
  return query.exit_code == 0 ? query.output : "";
}

// Whether this machine's dpkg leaves `path` out of every package it
// installs (minimal images drop /usr/share/man and /usr/share/doc): its
// path-exclude and path-include options in order, the last match winning.
bool DpkgLeavesOut(const std::string& path) {
  std::vector<fs::path> configs = {"/etc/dpkg/dpkg.cfg"};
  std::error_code error;
  std::vector<fs::path> parts;
  for (const auto& entry : fs::directory_iterator("/etc/dpkg/dpkg.cfg.d", error)) parts.push_back(entry.path());
  std::sort(parts.begin(), parts.end());
  configs.insert(configs.end(), parts.begin(), parts.end());
  bool left_out = false;
  for (const fs::path& config : configs) {
    std::ifstream in(config);
    for (std::string line; std::getline(in, line);) {
      std::istringstream words(line);
      std::string option, pattern;
      words >> option >> pattern;
      if (const auto equals = option.find('='); equals != std::string::npos) {
        pattern = option.substr(equals + 1);
        option.erase(equals);
      }
      if ((option == "path-exclude" || option == "path-include") && ::fnmatch(pattern.c_str(), path.c_str(), 0) == 0) {
        left_out = option == "path-exclude";
      }
    }
  }
  return left_out;
}

// One run at a time on this machine, whichever build or work tree it comes from.
class MachineLock {
 public:
  MachineLock() {
    const fs::path dir = fs::is_directory("/run/lock") ? fs::path("/run/lock") : fs::temp_directory_path();
    fd_ = ::open((dir / "quorbex-package-test.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    held_ = fd_ >= 0 && proof::WaitUntil([&] { return ::flock(fd_, LOCK_EX | LOCK_NB) == 0; }, 10min);
  }
  ~MachineLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Held() const { return held_; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

// Purges the package on the way out, whatever happened before.
struct PurgeOnExit {
  ~PurgeOnExit() {
    const std::string status = Status();
    if (!status.empty() && status.find("not-installed") == std::string::npos) RunDpkg({"dpkg", "--purge", kPackage});
  }
};

TEST_F(DebianPackage, InstallsWithAptGetRunsTheDemoAndRemovesWithoutATrace) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: it installs the package on this machine";
  MachineLock lock;
  ASSERT_TRUE(lock.Held()) << "another run held the package test's lock for 10 minutes";
  const std::string status = Status();
  if (!status.empty() && status.find("not-installed") == std::string::npos) {
    GTEST_SKIP() << kPackage << " is installed here (" << status << "); the test leaves it alone";
  }
  std::vector<std::string> files;
  for (const Member& member : Contents(deb_)) {
    if (member.type == 'd') continue;
    if (fs::exists(fs::symlink_status(member.path))) GTEST_SKIP() << member.path << " is already there; the test leaves it alone";
    if (!DpkgLeavesOut(member.path)) files.push_back(member.path);
  }
  const bool man_pages = std::count(files.begin(), files.end(), "/usr/share/man/man1/pakshow.1.gz") == 1;

  PurgeOnExit purge;
  const CommandResult install = RunDpkg({"env", "DEBIAN_FRONTEND=noninteractive", "apt-get", "install", "-y", "-q",
                                         "--no-install-recommends", deb_.string()});
  ASSERT_EQ(install.exit_code, 0) << install.output;
  EXPECT_EQ(Status(), "install ok installed");
  for (const std::string& file : files) EXPECT_TRUE(fs::exists(fs::symlink_status(file))) << file;

  // As a user meets it: man finds the pages, mandoc finds nothing to say
  // (cross references included, as the pages now stand in the system's
  // manual), and a copy of the template serves a caller.
  if (man_pages) {  // a minimal image's dpkg installs none
    EXPECT_EQ(RunKeepingOutput({"man", "-w", "pakshow"}).output, "/usr/share/man/man1/pakshow.1.gz\n");
    for (const char* page : {"applyform", "pakshow", "packedit", "pkunzip.exe", "doorhost"}) {
      const CommandResult lint = RunKeepingOutput({"mandoc", "-T", "lint", std::string("/usr/share/man/man1/") + page + ".1.gz"});
      EXPECT_EQ(lint.exit_code, 0) << page << ":\n" << lint.output;
    }
  }
  {
    test_files::ScratchDirectory scratch("qbx-package-door-");
    EXPECT_EQ(install_testing::CallCopyOfTemplate("/usr/bin", "/usr/share/quorbex/door", scratch.Path()), "");
  }

  const CommandResult remove = RunDpkg({"env", "DEBIAN_FRONTEND=noninteractive", "apt-get", "remove", "-y", "-q", kPackage});
  ASSERT_EQ(remove.exit_code, 0) << remove.output;
  for (const std::string& file : files) EXPECT_FALSE(fs::exists(fs::symlink_status(file))) << file << " left by apt-get remove";
  for (const char* dir : {"/usr/share/quorbex", "/usr/libexec/quorbex", "/usr/share/doc/quorbex"}) {
    EXPECT_FALSE(fs::exists(dir)) << dir << " left by apt-get remove";
  }
  // No configuration files: removed is as good as purged, no record kept.
  const std::string after = Status();
  EXPECT_TRUE(after.empty() || after.find("not-installed") != std::string::npos) << after;
}

}  // namespace
