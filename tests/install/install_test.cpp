// `cmake --install` into a scratch prefix (the ctest fixture in this
// folder's CMakeLists.txt makes it), tested as a sysop meets it: the files
// where the man pages and the guide say, a copy of the door template that
// serves a caller through the installed doorhost, the installed programs
// started as a user starts them, and every man page through `man`.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "installed_door.h"
#include "pack_list_file.h"
#include "proof_support.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;
using install_testing::RunKeepingOutput;

const fs::path kPrefix = QBX_INSTALL_PREFIX;
const fs::path kTemplate = kPrefix / "share/quorbex/door";
const std::vector<std::string> kPrograms = {"applyform", "pakshow", "packedit", "doorhost"};
const std::vector<std::string> kManPages = {"applyform", "pakshow", "packedit", "pkunzip.exe", "doorhost"};
const char* const kDoorScripts[] = {"pakshow-door32.sh", "pakshow-fd.sh", "pakshow-socket.sh", "pakshow-stdio.sh"};

class InstalledTree : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::is_directory(kPrefix)) << kPrefix << " is made by the ctest fixture install.tree: run through ctest";
  }
};

bool Executable(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0111) == 0111;
}

TEST_F(InstalledTree, HoldsTheProgramsManPagesGuideAndTemplateAndNothingElse) {
  std::set<std::string> expected = {
      "libexec/quorbex/pkunzip.exe",
      "share/doc/quorbex/changelog.gz",
      "share/doc/quorbex/copyright",
      "share/doc/quorbex/sysop-guide.md",
      "share/quorbex/door/pakshow.ans",
      "share/quorbex/door/packs.dat",
      "share/quorbex/door/packs/QBX-9601.ZIP",
      "share/quorbex/door/packs/QBX-9602.ZIP",
      "share/quorbex/door/packs/QBX-9603.ZIP",
      "share/quorbex/door/sysop-guide.md",
      "share/quorbex/door/pakshow",
      "share/quorbex/door/pkunzip.exe",
  };
  for (const char* script : kDoorScripts) expected.insert(std::string("share/quorbex/door/") + script);
  for (const std::string& program : kPrograms) expected.insert("bin/" + program);
  for (const std::string& page : kManPages) expected.insert("share/man/man1/" + page + ".1.gz");
  std::set<std::string> installed;
  for (const auto& entry : fs::recursive_directory_iterator(kPrefix)) {
    if (!entry.is_directory() || entry.is_symlink()) installed.insert(entry.path().lexically_relative(kPrefix).string());
  }
  EXPECT_EQ(installed, expected);

  for (const std::string& program : kPrograms) EXPECT_TRUE(Executable(kPrefix / "bin" / program)) << program;
  EXPECT_TRUE(Executable(kPrefix / "libexec/quorbex/pkunzip.exe"));
  for (const char* script : kDoorScripts) EXPECT_TRUE(Executable(kTemplate / script)) << script;
  EXPECT_EQ(test_files::ReadWhole(kTemplate / "sysop-guide.md"), test_files::ReadWhole(QBX_SOURCE_DIR "/docs/sysop-guide.md"));
}

// A copy made with `cp -r` takes the two scripts as they are: only absolute
// paths in them still lead to the installed programs from wherever the
// sysop puts it.
TEST_F(InstalledTree, TemplateScriptsRunTheInstalledProgramsByAbsolutePaths) {
  const struct {
    const char* script;
    fs::path program;
  } scripts[] = {
      {"pkunzip.exe", kPrefix / "libexec/quorbex/pkunzip.exe"},
      {"pakshow", kPrefix / "bin/pakshow"},
  };
  for (const auto& [script, program] : scripts) {
    EXPECT_TRUE(Executable(kTemplate / script)) << script;
    EXPECT_EQ(test_files::ReadWhole(kTemplate / script), "#!/bin/sh\nexec '" + program.string() + "' \"$@\"\n")
        << script;
  }
}

// The build's own demo directory names its packs by absolute paths into the
// build tree; the template must name its own copies, relative to itself.
TEST_F(InstalledTree, PacksDatNamesTheTemplatesOwnPacksRelativeToIt) {
  PackList list;
  ReadPackList(list, (kTemplate / "packs.dat").string());
  int packs = 0;
  for (const PackEntry& entry : list) {
    if (entry.description.Empty()) continue;
    ++packs;
    const fs::path path = entry.path.Str();
    EXPECT_TRUE(path.is_relative()) << path;
    EXPECT_TRUE(fs::is_regular_file(kTemplate / path)) << path;
  }
  EXPECT_EQ(packs, 3);
}

TEST_F(InstalledTree, ACopyOfTheTemplateServesACallerThroughTheInstalledDoorhost) {
  test_files::ScratchDirectory scratch("qbx-installed-door-");
  EXPECT_EQ(install_testing::CallCopyOfTemplate(kPrefix / "bin", kTemplate, scratch.Path()), "");
}

// The door scripts of a copy of the template (the guide prints them, as its
// test in tools/make_demo checks), started the way the BBS the guide names
// starts them: the door connecting back to a port the BBS listens on, and the
// door on standard I/O (a socket there, as from an inetd-style launcher). The
// test plays the BBS's side: it opens pack #3, hears its long-named file
// listed, leaves the pack and the door.
TEST_F(InstalledTree, TheTemplatesDoorScriptsServeACallerEachWayTheBbsHandsItOver) {
  using namespace std::chrono_literals;
  for (const std::string script_name : {"pakshow-socket.sh", "pakshow-stdio.sh"}) {
    SCOPED_TRACE(script_name);
    test_files::ScratchDirectory scratch("qbx-guide-script-");
    const fs::path door = scratch.Path() / "door";
    ASSERT_EQ(RunKeepingOutput({"cp", "-r", kTemplate.string(), door.string()}).exit_code, 0);
    const fs::path node = scratch.Path() / "node1" / "pakshow";  // the scripts make it

    proof::LoopbackListener listener;
    int bbs_end = -1;
    int door_end = -1;
    std::vector<std::string> argv = {(door / script_name).string()};
    if (script_name == "pakshow-socket.sh") {
      argv.push_back(std::to_string(listener.Port()));
    } else {
      int pair[2];
      ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
      bbs_end = pair[0];
      door_end = pair[1];
    }
    argv.push_back(node.string());
    const pid_t pid = install_testing::StartDoorCommand(argv, door, door_end, scratch.Path() / "door.log");
    if (door_end >= 0) ::close(door_end);
    if (bbs_end < 0) bbs_end = listener.Accept(30s);
    proof::Connection caller(bbs_end);
    ASSERT_TRUE(caller.Open()) << test_files::ReadWhole(scratch.Path() / "door.log");

    const std::string last_row = "qUORBEX pack #3";
    EXPECT_TRUE(caller.Hear(last_row, 30s)) << caller.Heard();
    caller.Send("\x1B[B\x1B[B\r");
    EXPECT_TRUE(caller.Hear("MAZEFI~1.ANS", 30s)) << "pack #3's list";
    const std::size_t list = caller.Heard().size();
    caller.Send("\x1B");
    EXPECT_TRUE(caller.Hear("HOLD ON - CLEARING TEMP DIRECTORY", 30s, list));
    EXPECT_TRUE(caller.Hear(last_row, 30s, caller.Heard().find("CLEARING", list)));
    caller.Send("\x1B");
    EXPECT_TRUE(caller.HearEnd(30s)) << "the door hangs up once the caller leaves";
    EXPECT_EQ(install_testing::WaitForExit(pid, 30s), 0) << test_files::ReadWhole(scratch.Path() / "door.log");
    EXPECT_TRUE(fs::is_directory(node)) << "the script made the node's directory";
  }
}

TEST_F(InstalledTree, InstalledPkunzipExtractsADemoPackUnderDosNames) {
  test_files::ScratchDirectory scratch("qbx-installed-pkunzip-");
  const auto result = RunKeepingOutput({(kPrefix / "libexec/quorbex/pkunzip.exe").string(), "-o",
                           (kTemplate / "packs/QBX-9603.ZIP").string(), scratch.Path().string(), "*.ans"});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_TRUE(fs::is_regular_file(scratch.Path() / "MAZEFI~1.ANS")) << "the long name in a folder, shortened";
}

// Each program started as a user starts it, without a terminal: keys from a
// pipe. A program whose keys run out ends as by Ctrl+Break (255), so a 0
// shows that it went the whole way.
TEST_F(InstalledTree, InstalledProgramsRunTheirWholeWay) {
  const struct {
    std::vector<std::string> argv;
    std::string keys;
    int exit_code;
    std::string says;
  } cases[] = {
      {{"pakshow"}, "", 0, "pakshow.exe <comport> <baudrate> <temp directory>"},
      {{"pakshow", "0", "38400", "node"}, "\x1B", 0, ""},  // the menu, then Esc alone
      {{"applyform"}, "x\x1B[D\r", 0, ""},                 // past the title, Left to Exit
      {{"packedit"}, "\x1B", 0, ""},                       // Esc saves and ends
      {{"doorhost", "--help"}, "", 0, "usage: doorhost --port <port>"},
      {{"doorhost", "--port", "x"}, "", 2, "doorhost: --port needs a number"},
  };
  for (const auto& c : cases) {
    test_files::ScratchDirectory scratch("qbx-installed-program-");
    ASSERT_EQ(RunKeepingOutput({"cp", "-r", kTemplate.string() + "/.", scratch.Path().string()}).exit_code, 0);
    fs::create_directory(scratch.Path() / "node");
    const std::string before = test_files::ReadWhole(scratch.Path() / "packs.dat");
    std::vector<std::string> argv = c.argv;
    argv[0] = (kPrefix / "bin" / argv[0]).string();
    const auto result = RunKeepingOutput(argv, c.keys, scratch.Path());
    EXPECT_EQ(result.exit_code, c.exit_code) << c.argv[0] << ":\n" << result.output;
    EXPECT_NE(result.output.find(c.says), std::string::npos) << c.argv[0] << ":\n" << result.output;
    EXPECT_EQ(test_files::ReadWhole(scratch.Path() / "packs.dat"), before) << c.argv[0] << " left packs.dat as it was";
  }
}

TEST_F(InstalledTree, ManShowsEveryPageByFileAndByNameFromThePrefix) {
  const fs::path man_dir = kPrefix / "share/man";
  for (const std::string& page : kManPages) {
    const auto by_file = install_testing::ShowManPage({"-l", (man_dir / "man1" / (page + ".1.gz")).string()});
    EXPECT_EQ(by_file.exit_code, 0) << page << ":\n" << by_file.output;
    EXPECT_NE(by_file.output.find("NAME\n     " + page + " \xE2\x80\x94 "), std::string::npos) << by_file.output;
    EXPECT_NE(by_file.output.find("DESCRIPTION"), std::string::npos) << page;
    const auto by_name = install_testing::ShowManPage({"-M", man_dir.string(), page});
    EXPECT_EQ(by_name.exit_code, 0) << page << ":\n" << by_name.output;
    EXPECT_EQ(by_name.output, by_file.output) << page;
  }
}

}  // namespace
