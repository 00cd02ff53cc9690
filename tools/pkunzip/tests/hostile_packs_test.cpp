// pkunzip.exe on packs made to hurt the sysop: zip bombs honest and lying
// about their sizes, too many members, names with escape sequences, names
// stored twice, ZIP64 records, and a stop signal in the middle. The real
// binary each time, with small limits from the environment.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "file_descriptor.h"
#include "pkunzip_test_support.h"
#include "spawn_process.h"
#include "staged_members.h"
#include "test_files.h"
#include "zip_directory.h"

namespace pkunzip {
namespace {

namespace fs = std::filesystem;
using testing::ListDirectory;
using testing::PkunzipPath;
using test_files::ReadWhole;
using testing::RunProgram;
using testing::RunResult;
using test_files::ScratchDirectory;

// Makes `archive` with Python's zipfile: `code` runs with `z` open for
// writing (deflated) and may use zipfile and struct.
void PythonZip(const std::string& archive, const std::string& code) {
  const std::string script = "import zipfile, struct, warnings\nwarnings.simplefilter('ignore')\n"
                             "with zipfile.ZipFile('" + archive + "', 'w', zipfile.ZIP_DEFLATED) as z:\n" + code;
  const RunResult made = RunProgram({"python3", "-c", script});
  ASSERT_EQ(made.exit_code, 0) << made.output;
}

// pkunzip.exe with the environment's limits set as given ("" leaves one unset).
RunResult RunWithLimits(const std::string& max_bytes, const std::string& max_members,
                        const std::vector<std::string>& words) {
  std::vector<std::string> argv = {"env", "-u", "PKUNZIP_MAX_BYTES", "-u", "PKUNZIP_MAX_MEMBERS"};
  if (!max_bytes.empty()) argv.push_back("PKUNZIP_MAX_BYTES=" + max_bytes);
  if (!max_members.empty()) argv.push_back("PKUNZIP_MAX_MEMBERS=" + max_members);
  argv.push_back(PkunzipPath());
  argv.insert(argv.end(), words.begin(), words.end());
  return RunProgram(argv);
}

std::uintmax_t BytesIn(const std::string& directory) {
  std::uintmax_t total = 0;
  for (const auto& entry : fs::recursive_directory_iterator(directory)) {
    if (entry.is_regular_file()) total += entry.file_size();
  }
  return total;
}

struct BombCase {
  const char* what;
  const char* code;                // the Python that fills `z`
  std::vector<std::string> whole;  // what must arrive
};

TEST(HostilePacks, AZipBombStopsAtTheByteLimitAndLeavesOnlyWholeFiles) {
  // 8 MiB of zeros deflate to 8 KiB each.
  const BombCase cases[] = {
      {"honest sizes, DOS names",
       "    z.writestr('FIRST.ANS', b'whole')\n"
       "    for i in range(8): z.writestr('BOMB%d.ANS' % i, bytes(8 << 20))\n",
       {"FIRST.ANS"}},
      {"honest sizes, long names",
       "    z.writestr('first art.ans', b'whole')\n"
       "    for i in range(8): z.writestr('bomb number %d.ans' % i, bytes(8 << 20))\n",
       {"FIRSTA~1.ANS"}},
  };
  for (const BombCase& c : cases) {
    ScratchDirectory dir;
    fs::create_directories(dir / "T");
    PythonZip(dir / "bomb.zip", c.code);
    const auto start = std::chrono::steady_clock::now();
    const RunResult result = RunWithLimits("1048576", "", {dir / "bomb.zip", dir / "T"});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << c.what;
    EXPECT_EQ(result.exit_code, 1) << c.what << ": " << result.output;
    EXPECT_NE(result.output.find("limit reached: at most 1048576 bytes are written in one run (PKUNZIP_MAX_BYTES); "
                                 "8 members not extracted"),
              std::string::npos)
        << c.what << ": " << result.output;
    EXPECT_EQ(ListDirectory(dir / "T"), c.whole) << c.what;
    EXPECT_LE(BytesIn(dir / "T"), 1048576u) << c.what;
  }
}

// Sizes patched down to 1000 in both headers: only the running count of what
// unzip writes can stop it.
TEST(HostilePacks, AZipBombThatLiesAboutItsSizesStopsAtTheByteLimit) {
  for (const char* name : {"LIAR.ANS", "the liar.ans"}) {
    ScratchDirectory dir;
    fs::create_directories(dir / "T");
    PythonZip(dir / "liar.zip", std::string("    z.writestr('FIRST.ANS', b'whole')\n") +
                                    "    z.writestr('" + name + "', bytes(64 << 20))\n" +
                                    "    z.writestr('LAST.ANS', b'after')\n");
    const std::string patch =
        "import struct\np = '" + (dir / "liar.zip").string() + "'\nb = bytearray(open(p, 'rb').read())\n"
        "n = b'" + name + "'\n"
        "at = b.find(b'PK\\x03\\x04' + b[4:4])\n"
        "for sig, size_at in ((b'PK\\x03\\x04', 22), (b'PK\\x01\\x02', 24)):\n"
        "    i = b.find(sig)\n"
        "    while i >= 0:\n"
        "        name_at = i + (30 if sig == b'PK\\x03\\x04' else 46)\n"
        "        if b[name_at:name_at + len(n)] == n: struct.pack_into('<I', b, i + size_at, 1000)\n"
        "        i = b.find(sig, i + 4)\n"
        "open(p, 'wb').write(b)\n";
    ASSERT_EQ(RunProgram({"python3", "-c", patch}).exit_code, 0);
    const auto start = std::chrono::steady_clock::now();
    const RunResult result = RunWithLimits("4194304", "", {dir / "liar.zip", dir / "T"});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << name;
    EXPECT_EQ(result.exit_code, 1) << name << ": " << result.output;
    EXPECT_NE(result.output.find("limit reached: at most 4194304 bytes are written in one run"), std::string::npos)
        << name << ": " << result.output;
    EXPECT_EQ(ListDirectory(dir / "T"), std::vector<std::string>{"FIRST.ANS"}) << name;
    EXPECT_EQ(ReadWhole(dir / "T/FIRST.ANS"), "whole");
  }
}

TEST(HostilePacks, TheMemberLimitTakesTheFirstMembersInTheArchivesOrder) {
  // Straight, through unzip's output, and through staging (beyond ASCII).
  for (const char* pattern : {"ART%02d.ANS", "art number %02d.ans", "art n\\u00famero %02d.ans"}) {
    ScratchDirectory dir;
    fs::create_directories(dir / "T");
    PythonZip(dir / "many.zip", std::string("    for i in range(30): z.writestr('") + pattern + "' % (29 - i), b'%d' % i)\n");
    const RunResult result = RunWithLimits("", "10", {dir / "many.zip", dir / "T", "*.ans"});
    EXPECT_EQ(result.exit_code, 1) << result.output;
    EXPECT_EQ(result.output,
              "pkunzip: limit reached: at most 10 members are taken in one run (PKUNZIP_MAX_MEMBERS); "
              "20 members not extracted\n");
    // Stored from 29 down, each holding its place: the first ten hold 0 to 9.
    std::set<std::string> contents;
    for (const std::string& name : ListDirectory(dir / "T")) contents.insert(ReadWhole(dir / ("T/" + name)));
    EXPECT_EQ(contents, (std::set<std::string>{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"})) << pattern;
  }
}

TEST(HostilePacks, ALimitThatIsNoNumberIsABadCommandLine) {
  ScratchDirectory dir;
  fs::create_directories(dir / "T");
  PythonZip(dir / "p.zip", "    z.writestr('A.ANS', b'a')\n");
  for (const auto& [bytes, members] : std::vector<std::pair<std::string, std::string>>{
           {"lots", ""}, {"0", ""}, {"", "-5"}, {"", "10k"}}) {
    const RunResult result = RunWithLimits(bytes, members, {dir / "p.zip", dir / "T"});
    EXPECT_EQ(result.exit_code, 10) << bytes << members << ": " << result.output;
    EXPECT_NE(result.output.find("must be a whole number above 0"), std::string::npos) << result.output;
    EXPECT_TRUE(ListDirectory(dir / "T").empty());
  }
}

// OSC 52 writes the terminal's clipboard, OSC 0 its title; CSI as a C1
// control in UTF-8. The damaged member makes unzip name it too.
TEST(HostilePacks, NoControlCharacterOfANameReachesTheTerminal) {
  ScratchDirectory dir;
  fs::create_directories(dir / "T");
  PythonZip(dir / "osc.zip",
            "    z.writestr('\\x1b]52;c;cm0gLXJmIH4=\\x07.ans', b'clipboard')\n"
            "    z.writestr('\\x1b]0;owned\\x1b\\\\\\u009b31m.ans', b'title')\n"
            "    z.writestr('DAMAGED-\\x1b[2J.ans', b'BAD-MEMBER-' * 300, zipfile.ZIP_STORED)\n");
  testing::PatchBytes(dir / "osc.zip", "BAD-MEMBER-BAD", "BAD-DAMAGE-BAD");
  const RunResult result = RunProgram({PkunzipPath(), dir / "osc.zip", dir / "T"});
  EXPECT_EQ(result.exit_code, 1) << result.output;
  EXPECT_EQ(result.output.find('\x1B'), std::string::npos) << result.output;
  EXPECT_EQ(result.output.find('\x07'), std::string::npos) << result.output;
  EXPECT_EQ(result.output.find("\xC2\x9B"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("DAMAGED-\\x1B[2J.ans"), std::string::npos) << result.output;
  EXPECT_EQ(ListDirectory(dir / "T").size(), 2u);
}

// The number of a name's "~N" tail, 0 without one.
int Tail(const std::string& dos_name) {
  const std::size_t tilde = dos_name.find('~');
  return tilde == std::string::npos ? 0 : std::stoi(dos_name.substr(tilde + 1));
}

TEST(HostilePacks, ANameStoredTwiceArrivesTwiceTheSecondWithATail) {
  // Straight names, long ASCII names (through unzip's output) and names
  // beyond ASCII (through staging, in two runs of unzip).
  for (const char* name : {"ART.ANS", "art work.ans", "art w\\u00f6rk.ans"}) {
    ScratchDirectory dir;
    fs::create_directories(dir / "T");
    PythonZip(dir / "twice.zip", std::string("    z.writestr('") + name + "', b'first')\n" +
                                     "    z.writestr('OTHER.ANS', b'other')\n" +
                                     "    z.writestr('" + name + "', b'second')\n");
    const RunResult result = RunProgram({PkunzipPath(), dir / "twice.zip", dir / "T", "*.ans"});
    EXPECT_EQ(result.exit_code, 0) << name << ": " << result.output;
    std::map<std::string, std::string> by_contents;
    for (const std::string& file : ListDirectory(dir / "T")) by_contents[ReadWhole(dir / ("T/" + file))] = file;
    ASSERT_EQ(by_contents.size(), 3u) << name;
    EXPECT_EQ(by_contents["other"], "OTHER.ANS");
    EXPECT_LT(Tail(by_contents["first"]), Tail(by_contents["second"])) << name;
    EXPECT_EQ(by_contents["first"].substr(0, 3), "ART") << name;
    EXPECT_EQ(by_contents["second"].substr(0, 3), "ART") << name;
  }
}

// unzip cannot make a name of 300 characters, nor a path of over 4 KiB; the
// one member it makes has the same contents as both, and stands in for
// neither.
TEST(HostilePacks, AMemberUnzipCannotMakeIsNamedThoughAnotherHasItsContents) {
  ScratchDirectory dir;
  fs::create_directories(dir / "T");
  PythonZip(dir / "lost.zip",
            "    z.writestr('\\x1b' + 'a' * 300 + '.ans', b'same')\n"
            "    z.writestr('other.ans', b'same')\n"
            "    z.writestr('d/' * 2100 + 'deep.ans', b'same')\n");
  const RunResult result = RunProgram({PkunzipPath(), dir / "lost.zip", dir / "T"});
  EXPECT_EQ(result.exit_code, 1) << result.output;
  EXPECT_NE(result.output.find("pkunzip: \\x1B" + std::string(300, 'a') + ".ans: not extracted\n"), std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find("d/d/deep.ans: not extracted\n"), std::string::npos) << result.output;
  EXPECT_EQ(ListDirectory(dir / "T"), std::vector<std::string>{"OTHER.ANS"});
}

// A link and a file of one name, in both orders, stored under the same name
// or under two that unzip makes one (it drops a name's control characters).
TEST(HostilePacks, ALinkAndAFileOfOneNameLoseTheFileOnlyWithAWord) {
  const std::string link = "    i = zipfile.ZipInfo('art.ans'); i.create_system = 3; i.external_attr = 0o120777 << 16\n"
                           "    z.writestr(i, b'elsewhere')\n";
  const struct {
    const char* what;
    std::string code;
    std::string said;           // besides the link's own line
    std::vector<std::string> arrived;
  } cases[] = {
      {"the link first", link + "    z.writestr('art.ans', b'the file')\n", "", {"ART.ANS"}},
      {"the file first", "    z.writestr('art.ans', b'the file')\n" + link, "", {"ART.ANS"}},
      {"one name made of two", link + "    z.writestr('art.ans\\x07', b'the file')\n",
       "pkunzip: art.ans\\x07: stored as a symbolic link too, not extracted\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDirectory dir;
    fs::create_directories(dir / "T");
    PythonZip(dir / "link.zip", c.code + "    z.writestr('OTHER.ANS', b'other')\n");
    const RunResult result = RunProgram({PkunzipPath(), dir / "link.zip", dir / "T"});
    EXPECT_EQ(result.exit_code, 1) << result.output;
    EXPECT_NE(result.output.find("pkunzip: art.ans: a symbolic link, not extracted\n"), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find(c.said), std::string::npos) << result.output;
    std::vector<std::string> expected = c.arrived;
    expected.push_back("OTHER.ANS");
    EXPECT_EQ(ListDirectory(dir / "T"), expected) << result.output;
    if (!c.arrived.empty()) {
      EXPECT_EQ(ReadWhole(dir / "T/ART.ANS"), "the file");
    }
  }
}

// The path pkunzip.exe expects for each member is the one unzip makes.
TEST(HostilePacks, EachMembersPathIsTheOneUnzipGivesIt) {
  ScratchDirectory dir;
  fs::create_directories(dir / "S");
  PythonZip(dir / "names.zip",
            "    for name, host in (('ctl\\x07\\x1b[x.ans', 3), ('ver.ans;12', 3), ('semi;x.ans', 3), ('end;', 3),\n"
            "                       ('dos\\\\sub\\\\f.ans', 0), ('unix\\\\f.ans', 3), ('mix/a\\\\b.ans', 0),\n"
            "                       ('/abs/a.ans', 3), ('../up/b.ans', 3), ('a/./c.ans', 3), ('del\\x7f.ans', 3),\n"
            "                       ('sub/..', 3), ('x;1/y.ans', 3), ('caf\\u00e9.ans', 3)):\n"
            "        i = zipfile.ZipInfo(name); i.create_system = host\n"
            "        z.writestr(i, name)\n");
  ASSERT_EQ(RunProgram({"unzip", "-qq", "-d", dir / "S", dir / "names.zip"}).exit_code, 1) << "the warnings";
  const FileDescriptor archive(open((dir / "names.zip").c_str(), O_RDONLY | O_CLOEXEC));
  std::string error;
  const std::optional<std::vector<ZipMember>> members = ReadZipDirectory(archive.get(), error);
  ASSERT_TRUE(members) << error;
  ASSERT_EQ(members->size(), 14u);
  for (const ZipMember& member : *members) {
    EXPECT_TRUE(fs::is_regular_file(dir / "S" / StagedPath(member))) << member.name << " -> " << StagedPath(member);
  }
}

// Info-ZIP zip -fz writes ZIP64 records with the classic offset saturated;
// Python writes them once a limit is passed, here made small, and leaves the
// classic fields as they are.
TEST(HostilePacks, Zip64ArchivesOfBothMakersExtract) {
  ScratchDirectory dir;
  fs::create_directories(dir / "T1");
  fs::create_directories(dir / "T2");
  testing::WriteWhole(dir / "src/zip64.ans", "made by zip -fz");
  ASSERT_EQ(RunProgram({"zip", "-q", "-fz", "../fz.zip", "zip64.ans"}, dir / "src").exit_code, 0);
  const std::string script = "import zipfile\nzipfile.ZIP64_LIMIT = 16\n"
                             "with zipfile.ZipFile('" + (dir / "py.zip").string() + "', 'w') as z:\n"
                             "    with z.open('python.ans', 'w', force_zip64=True) as f: f.write(b'made by python')\n"
                             "    z.writestr('second.ans', b'behind it')\n";
  ASSERT_EQ(RunProgram({"python3", "-c", script}).exit_code, 0);
  ASSERT_NE(ReadWhole(dir / "py.zip").find("PK\x06\x06"), std::string::npos);
  ASSERT_NE(ReadWhole(dir / "fz.zip").find("PK\x06\x06"), std::string::npos);
  RunResult result = RunProgram({PkunzipPath(), dir / "fz.zip", dir / "T1"});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(ReadWhole(dir / "T1/ZIP64.ANS"), "made by zip -fz");
  result = RunProgram({PkunzipPath(), dir / "py.zip", dir / "T2"});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(ReadWhole(dir / "T2/PYTHON.ANS"), "made by python");
  EXPECT_EQ(ReadWhole(dir / "T2/SECOND.ANS"), "behind it");
}

// The pid of the one child of `parent`, once it runs `program`.
pid_t ChildRunning(pid_t parent, const std::string& program) {
  const std::string path = "/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children";
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < until) {
    const std::string children = ReadWhole(path);
    if (!children.empty()) {
      const pid_t child = static_cast<pid_t>(std::stol(children));
      if (ReadWhole("/proc/" + std::to_string(child) + "/comm") == program + "\n") return child;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return -1;
}

// Long ASCII names go through unzip's output into files made here; names
// beyond ASCII through the staging directory. 400 MiB of zeros keep unzip
// busy.
TEST(HostilePacks, AStopSignalMidExtractionEndsUnzipAndLeavesOnlyWholeFiles) {
  ScratchDirectory dir;
  for (const char* pattern : {"big art %03d.ans", "gr\\u00f6\\u00dfe art %03d.ans"}) {
    const std::string archive = dir / "big.zip";
    fs::remove(archive);
    PythonZip(archive, std::string("    for i in range(400): z.writestr('") + pattern + "' % i, bytes(1 << 20))\n");
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
      const std::string what = std::string(pattern) + ", signal " + std::to_string(signal);
      const std::string target = dir / (std::string("T").append(std::to_string(signal)) + pattern[0]);
      fs::create_directories(target);
      platform::SpawnRequest request;
      request.argv = {PkunzipPath(), archive, target};
      request.inherit_open_descriptors = true;
      const pid_t pid = platform::Spawn(request);
      ASSERT_GT(pid, 0) << what;
      const pid_t unzip = ChildRunning(pid, "unzip");
      ASSERT_GT(unzip, 0) << what;
      EXPECT_EQ(getpgid(unzip), unzip) << what << ": unzip runs in its own process group";
      EXPECT_NE(getpgid(unzip), getpgid(pid)) << what;
      // Wait until a file is being written, then stop pkunzip.exe.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      bool writing = false;
      while (!writing && std::chrono::steady_clock::now() < until) {
        for (const auto& entry : fs::recursive_directory_iterator(target)) writing |= entry.is_regular_file();
      }
      kill(pid, signal);
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << what << ": status " << status;
      EXPECT_FALSE(testing::IsRunning(unzip)) << what << ": unzip still runs";
      for (const std::string& name : ListDirectory(target)) {
        EXPECT_NE(name.rfind(".pkunzip-", 0), 0u) << what << ": staging left behind";
        EXPECT_EQ(fs::file_size(target + "/" + name), 1u << 20) << what << ": " << name << " is not whole";
      }
    }
  }
}

}  // namespace
}  // namespace pkunzip
