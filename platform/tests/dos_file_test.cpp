#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console_testing.h"
#include "dos_error.h"
#include "dos_file.h"
#include "dos_search.h"
#include "dos_text_file.h"

namespace fs = std::filesystem;
using testing_support::ExitCodeOf;
using testing_support::RowText;

namespace {

class DosFileTest : public testing_support::HeadlessConsoleTest {
 protected:
  void SetUp() override {
    HeadlessConsoleTest::SetUp();
    char tmpl[] = "/tmp/qbx-dos-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
    HeadlessConsoleTest::TearDown();
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  void MakeFile(const std::string& name, const std::string& content) const {
    std::ofstream(Path(name), std::ios::binary) << content;
  }
  fs::path dir_;
};

TEST_F(DosFileTest, AReadOnlyFileCannotBeOpenedForWritingEvenByRoot) {
  MakeFile("ro.dat", "x");
  ::chmod(Path("ro.dat").c_str(), 0444);
  dos::File f;
  EXPECT_EQ(f.Open(Path("ro.dat"), dos::Access::kReadWrite), dos::kAccessDenied);
  EXPECT_EQ(f.Create(Path("ro.dat")), dos::kAccessDenied);
  EXPECT_EQ(f.Open(Path("ro.dat"), dos::Access::kReadOnly), dos::kOk);
}

TEST_F(DosFileTest, OpenResults) {
  MakeFile("plain", "abc");
  fs::create_directory(Path("sub"));
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0644), 0);
  struct Case {
    std::string name;
    dos::Access access;
    int want;
  };
  const Case cases[] = {
      {Path("plain"), dos::Access::kReadWrite, dos::kOk},
      {Path("missing"), dos::Access::kReadOnly, dos::kFileNotFound},
      {Path("nodir/x"), dos::Access::kReadOnly, dos::kFileNotFound},
      {Path("plain/x"), dos::Access::kReadOnly, dos::kPathNotFound},
      {Path("sub"), dos::Access::kReadOnly, dos::kAccessDenied},
      {Path("sub"), dos::Access::kReadWrite, dos::kAccessDenied},
      {Path("fifo"), dos::Access::kReadOnly, dos::kAccessDenied},  // and it does not hang
      {"", dos::Access::kReadOnly, dos::kFileNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dos::File f;
    EXPECT_EQ(f.Open(c.name, c.access), c.want);
    EXPECT_EQ(f.IsOpen(), c.want == dos::kOk);
  }
}

TEST_F(DosFileTest, RecordsReadWholeOrGiveDiskReadError) {
  MakeFile("rec", std::string(10, 'r'));
  dos::File f;
  ASSERT_EQ(f.Open(Path("rec"), dos::Access::kReadWrite), dos::kOk);
  char buf[8];
  EXPECT_EQ(f.ReadExact(buf, 8), dos::kOk);
  EXPECT_EQ(f.ReadExact(buf, 8), dos::kDiskReadError);
  EXPECT_EQ(f.SeekFromEnd(-4), dos::kOk);
  std::size_t got = 0;
  EXPECT_EQ(f.Read(buf, 8, &got), dos::kOk);
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(f.SeekFromEnd(-11), dos::kSeekError);  // before the start of the file
  EXPECT_EQ(f.Close(), dos::kOk);
  EXPECT_EQ(f.Close(), dos::kFileNotOpen);
}

TEST_F(DosFileTest, CreateTruncatesAndAFullDiskIsAWriteError) {
  MakeFile("out", "old contents");
  dos::File f;
  ASSERT_EQ(f.Create(Path("out")), dos::kOk);
  EXPECT_EQ(fs::file_size(Path("out")), 0u);
  // A file size limit stands in for a full disk.
  std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit old_limit;
  ::getrlimit(RLIMIT_FSIZE, &old_limit);
  struct rlimit small = old_limit;
  small.rlim_cur = 16;
  ::setrlimit(RLIMIT_FSIZE, &small);
  const int err = f.Write(std::string(100, 'w'));
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(err, dos::kDiskWriteError);
}

TEST_F(DosFileTest, AnUnnamedFileShowsOnlyOnceItIsNamed) {
  dos::File f;
  if (f.CreateUnnamed(dir_.string()) != dos::kOk) GTEST_SKIP() << "this file system has no unnamed files";
  ASSERT_EQ(f.Write("whole"), dos::kOk);
  EXPECT_TRUE(fs::is_empty(dir_));
  MakeFile("taken", "x");
  EXPECT_NE(f.LinkAs(Path("taken")), dos::kOk);
  ASSERT_EQ(f.LinkAs(Path("new")), dos::kOk);
  EXPECT_EQ(f.Close(), dos::kOk);
  std::ifstream in(Path("new"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "whole");
}

TEST_F(DosFileTest, ErrnoMapsToDosErrorNumbers) {
  const std::pair<int, int> cases[] = {{ENOENT, 2}, {ENOTDIR, 3}, {EMFILE, 4}, {EACCES, 5}, {EISDIR, 5},
                                       {ENOSPC, 101}, {EROFS, 150}, {EBADF, 6}};
  for (auto [err, want] : cases) EXPECT_EQ(dos::ErrorFromErrno(err), want) << err;
}

TEST_F(DosFileTest, RunErrorWritesOneLineAndExitsWithTheNumber) {
  console::GotoXY(10, 3);
  console::Write("partial");
  EXPECT_EQ(ExitCodeOf([] { dos::RunError(100); }), 100);
  EXPECT_EQ(RowText(4, 1, 34), "Runtime error 100: disk read error");
  EXPECT_EQ(console::WhereY(), 5);
  EXPECT_EQ(ExitCodeOf([] { dos::Check(dos::kOk); }), std::nullopt);
}

TEST_F(DosFileTest, TextFilesWriteCrLfLinesAndFailuresEndTheProgram) {
  {
    dos::TextFile t;
    t.Rewrite(Path("app.txt"));
    t.Write("Handle: ");
    t.WriteLn("zyp");
    t.WriteLn();
    t.Close();
  }
  std::ifstream in(Path("app.txt"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "Handle: zyp\r\n\r\n");

  dos::TextFile r;
  r.Reset(Path("app.txt"));
  std::string back;
  char c;
  while (r.ReadChar(&c)) back.push_back(c);
  r.Close();
  EXPECT_EQ(back, "Handle: zyp\r\n\r\n");

  EXPECT_EQ(ExitCodeOf([&] {
              dos::TextFile t;
              t.Rewrite(Path("no/such/dir/file"));
            }),
            dos::kFileNotFound);
}

TEST_F(DosFileTest, DirectorySearchFindsPlainFilesOnlyInNameOrder) {
  for (const char* name : {"b.ans", "A.ANS", "c", "a.ans", "Z.TXT"}) MakeFile(name, "x");
  MakeFile(".hidden", "x");
  fs::create_directory(Path("dir.ans"));
  fs::create_symlink(Path("a.ans"), Path("link.ans"));
  ::mkfifo(Path("pipe.ans").c_str(), 0644);
  ::chmod(Path("c").c_str(), 0444);

  auto list = [&](const std::string& pattern) {
    std::vector<std::string> names;
    dos::DirSearch search;
    dos::SearchRec rec;
    for (int err = search.FindFirst(pattern, dos::kAttrArchive, &rec); err == dos::kOk; err = search.FindNext(&rec))
      names.push_back(rec.name);
    return names;
  };
  EXPECT_EQ(list(dir_.string() + "/*.*"), (std::vector<std::string>{"A.ANS", "Z.TXT", "a.ans", "b.ans", "c"}));
  EXPECT_EQ(list(dir_.string() + "/*.ANS"), (std::vector<std::string>{"A.ANS", "a.ans", "b.ans"}));
  EXPECT_EQ(list(dir_.string() + "/?.txt"), (std::vector<std::string>{"Z.TXT"}));
  EXPECT_TRUE(list(dir_.string() + "/none/*.*").empty());

  dos::DirSearch search;
  dos::SearchRec rec;
  ASSERT_EQ(search.FindFirst(dir_.string() + "/c", 0, &rec), dos::kOk);
  EXPECT_EQ(rec.attr, dos::kAttrArchive | dos::kAttrReadOnly);
  EXPECT_EQ(search.FindNext(&rec), dos::kNoMoreFiles);
}

TEST(DosWildcard, Matching) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  const Case cases[] = {
      {"*.*", "README", true}, {"*.*", "a.b.c", true},  {"*.ans", "X.ANS", true}, {"*.ans", "x.ansi", false},
      {"a?c", "abc", true},    {"a?c", "ac", false},    {"*", "", true},          {"*x*y", "axbxcy", true},
      {"*.exe", "SETUP.EXE", true}, {"*.exe", "exe", false},
  };
  for (const Case& c : cases) EXPECT_EQ(dos::MatchesWildcard(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

}  // namespace
