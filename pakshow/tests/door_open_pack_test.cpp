/*
 * Opens packs inside the test process and compares, byte for byte, what the caller is sent: the
 * notices, the clear screens, the list window and the files viewed. A shell script takes the place
 * of pkunzip.exe; it copies what a test has staged into the temporary directory, where the list is
 * read from, and notes how it was called. Keys are handed to the driver before the pack is opened,
 * since the call does not return while the list waits for one. ListBytes builds the expected
 * windows, so it has to follow the door's drawing exactly. The tests at the end look at the
 * extractor's argument words alone.
 */
#include "open_pack.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console_testing.h"
#include "door_console.h"
#include "door_fixture.h"
#include "door_records.h"
#include "door_state.h"
#include "extractor.h"
#include "pack_list.h"
#include "pack_menu.h"

namespace {

using door_testing::DoorTest;
using door_testing::ReadWhole;
using door_testing::Sauce;
using door_testing::WriteWhole;
using testing_support::ExitCodeOf;
using testing_support::RowText;
namespace fs = std::filesystem;

constexpr const char* kUnzipping = "\x1B[23;25HHOLD ON - UNZIPPING ANSI PACK";
constexpr const char* kClearing = "\x1B[23;25HHOLD ON - CLEARING TEMP DIRECTORY";
// The blanks make this 29 characters, as long as the unzipping notice at the same place, so it
// covers columns 25 to 53.
constexpr const char* kMissing = "\x1B[23;25H    Cannot find the pack     ";
constexpr const char* kClear = "\x1B[2J";
// 20 fill characters, the 10 of the text and 5 more make 35, the width of a title in the list; the
// author's placeholder is 18 wide.
const std::string kNoTitle = std::string(20, '\xFA') + "<No Sauce>" + std::string(5, '\xFA');
const std::string kNoAuthor(18, '\xFA');

// `text` must not be longer than `size`: the difference is unsigned and would wrap to a huge
// length.
std::string Padded(const std::string& text, std::size_t size, char fill = ' ') {
  return text + std::string(size - text.size(), fill);
}

struct Row {
  std::string name, title, author;
};

// The cursor is saved before the name and before the title and restored after each, so the columns
// do not depend on the text lengths: from 6, 19 to the right is 25, and from there 37 to the right
// is 62.
std::string RowBytes(int screen_row, const Row& row) {
  return "\x1B[" + std::to_string(screen_row) + ";6H" "\x1B[K" "\x1B[s" + row.name +
         "\x1B[u" "\x1B[19C" "\x1B[s" + row.title + "\x1B[u" "\x1B[37C" + row.author;
}

// One window of the list on screen rows 16 to 21. `selected` is a place in the window and not an
// index into `rows`: top 1 with selected 5 highlights rows[6] on screen row 21.
std::string ListBytes(const std::vector<Row>& rows, int top, int selected) {
  std::string bytes;
  for (int i = 0; i < 6; ++i) {
    // The colour is sent even where no file is left to draw, so an empty list still gives six
    // colour sequences.
    bytes += i == selected ? "\x1B[1;34m" : "\x1B[1;37m";
    const std::size_t r = static_cast<std::size_t>(top + i);
    if (r < rows.size()) bytes += RowBytes(16 + i, rows[r]);
  }
  return bytes;
}

// In place of pkunzip.exe: notes how it was started and what it found, then
// copies the staged pack into the target directory (its eighth word).
constexpr const char* kExtractorScript = R"(#!/bin/sh
for word in "$@"; do printf '%s\n' "$word"; done > extractor_args.txt
ls -A "$8" > target_before.txt
readlink /proc/self/fd/0 > extractor_stdin.txt
echo "stand-in extractor speaking"
for f in staging/* staging/.[!.]*; do [ -e "$f" ] && cp -P "$f" "$8"/; done
exit 3
)";

class OpenPackTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    RemoteMode();
    Door.temp_directory = temp_dir.string();
    Door.extraction_directory = temp_dir.string();
    Door.paging = 1;
    // The script ends with exit code 3, so the tests that list files also show that such a code
    // does not keep the list from being drawn.
    WriteWhole("pkunzip.exe", kExtractorScript);
    ::chmod("pkunzip.exe", 0755);
    // Created by a relative name while Stage writes below door_dir, so the current directory has
    // to be door_dir; the script's own files rely on this as well.
    fs::create_directory("staging");
    // The script never reads the archive, it copies from the staging directory; the file only has
    // to pass the door's check that the pack is there.
    WriteWhole("pack.zip", "PK stand-in archive");
  }
  void Stage(const std::string& name, const std::string& content) { WriteWhole(door_dir / "staging" / name, content); }
  // The script writes one word per line, so a word that is empty or holds blanks comes back whole,
  // while a newline inside a word would split it.
  std::vector<std::string> ExtractorArgs() {
    std::vector<std::string> words;
    std::string text = ReadWhole("extractor_args.txt"), word;
    for (char c : text) {
      if (c == '\n') {
        words.push_back(word);
        word.clear();
      } else {
        word.push_back(c);
      }
    }
    return words;
  }
  std::vector<std::string> TempFiles() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(temp_dir)) names.push_back(e.path().filename().string());
    // A directory iterator gives no particular order, so the names are sorted for the comparisons.
    std::sort(names.begin(), names.end());
    return names;
  }
  // No exit code means that OpenPack returned to its caller instead of ending the door. Keys left
  // over would mean that it returned sooner than the test intended.
  void Run(const char* archive = "pack.zip") {
    EXPECT_EQ(ExitCodeOf([&] { OpenPack(archive); }), std::nullopt);
    EXPECT_TRUE(driver.InputConsumed());
  }
  // Esc alone once this list window has been drawn.
  void LeaveAfter(const std::string& window) { driver.TypeWhenSent(window, "\x1B"); }
};

TEST_F(OpenPackTest, AMissingArchiveOnlyShowsTheMessage) {
  WriteWhole("readonly.zip", "PK");
  ::chmod("readonly.zip", 0444);
  // This file must survive: a pack that is refused must not lead to the directory being emptied.
  WriteWhole(temp_dir / "KEEP.ANS", "x");
  for (const char* archive : {"", "nothere.zip", "temp", "readonly.zip"}) {
    // The record would otherwise grow from case to case, and the second one would already hold the
    // message twice.
    driver.ClearRecord();
    Run(archive);
    EXPECT_EQ(driver.Sent(), kMissing) << '"' << archive << '"';
  }
  EXPECT_EQ(RowText(23, 25, 53), "    Cannot find the pack     ");
  EXPECT_FALSE(fs::exists("extractor_args.txt"));
  EXPECT_EQ(TempFiles(), std::vector<std::string>{"KEEP.ANS"});
}

TEST_F(OpenPackTest, EmptiesTheDirectoryRunsTheExtractorAndEmptiesItAgain) {
  WriteWhole(temp_dir / "OLD.ANS", "left by an earlier caller");
  Stage("A.ANS", "art");
  LeaveAfter(ListBytes({{"A.ANS", kNoTitle, kNoAuthor}}, 0, 0));
  Run();
  EXPECT_EQ(driver.Sent(), std::string(kUnzipping) + kClear + ListBytes({{"A.ANS", kNoTitle, kNoAuthor}}, 0, 0) +
                               kClearing);
  // The archive is word 6 and the directory word 7, counted from zero; word 7 is the $8 of the
  // script.
  EXPECT_EQ(ExtractorArgs(), (std::vector<std::string>{"-x*.exe", "-x*.gif", "-x*.pcx", "-x*.jpg", "-x*.bin", "-o",
                                                       "pack.zip", temp_dir.string(), "*.ans"}));
  EXPECT_EQ(ReadWhole("target_before.txt"), "") << "emptied before the extraction";
  // With the null device as its input the extractor cannot take keys meant for the door.
  EXPECT_EQ(ReadWhole("extractor_stdin.txt"), "/dev/null\n");
  EXPECT_TRUE(TempFiles().empty()) << "emptied when the caller left";
  EXPECT_EQ(RowText(23, 25, 57), "HOLD ON - CLEARING TEMP DIRECTORY");
  EXPECT_EQ(driver.Sent().find("stand-in extractor"), std::string::npos) << "the child's words stay local";
}

TEST_F(OpenPackTest, ListRowsCarryTheSauceTitleAndAuthorOrThePlaceholders) {
  const std::string title_a = Padded("Dragon Lair", 35);
  const std::string author_a = "AuthorOfTwentyChrs!!";  // 20 characters: the first 18 are listed
  Stage("A.ANS", "\x1B[1;31mart\r\n\x1A" + Sauce(title_a, author_a));
  Stage("B.ANS", "no record here");
  // Titles and authors filled up with zero bytes are sent as they are; the author is cut to 18
  // characters, here "xy" and 16 zero bytes.
  const std::string title_c = Padded("Zeros", 35, '\0');
  const std::string author_c = Padded("xy", 20, '\0');
  Stage("C.ANS", std::string("c").append(Sauce(title_c, author_c)));
  // "sauce00" and 121 blanks make 128 bytes, the size of a SAUCE record. Only the lower-case id is
  // wrong, and that is enough for the placeholders.
  Stage("sauce.ans", "lower-case id" + std::string("sauce00") + std::string(121, ' '));
  const std::vector<Row> expected = {{"A.ANS", title_a, "AuthorOfTwentyChrs"},
                                     {"B.ANS", kNoTitle, kNoAuthor},
                                     {"C.ANS", title_c, author_c.substr(0, 18)},
                                     {"sauce.ans", kNoTitle, kNoAuthor}};
  LeaveAfter(ListBytes(expected, 0, 0));
  Run();
  EXPECT_EQ(driver.Sent(), std::string(kUnzipping) + kClear + ListBytes(expected, 0, 0) + kClearing);
  // Fixed columns on the local screen: name at 6, title at 25, author at 62.
  EXPECT_EQ(RowText(16, 6, 10), "A.ANS");
  EXPECT_EQ(RowText(16, 25, 59), title_a);
  EXPECT_EQ(RowText(16, 62, 79), "AuthorOfTwentyChrs");
  // The author's 18 characters from column 62 end in column 79, so the last column stays blank.
  EXPECT_EQ(RowText(16, 80, 80), " ");
  EXPECT_EQ(RowText(17, 25, 59), kNoTitle);
  EXPECT_EQ(RowText(17, 62, 79), kNoAuthor);
}

TEST_F(OpenPackTest, SevenFilesScrollOnceAndStop) {
  std::vector<Row> rows;
  for (int i = 0; i < 7; ++i) {
    const std::string name = "FILE" + std::to_string(i) + ".ANS";
    Stage(name, "x");
    rows.push_back({name, kNoTitle, kNoAuthor});
  }
  driver.Type("PPPPPPP" "HH");
  driver.Type("\x1B");
  driver.Gap();
  Run();
  std::string expected = std::string(kUnzipping) + kClear;
  // Ten windows: the first one and one for each of the nine keys. Five P move the highlight to the
  // bottom row, the sixth scrolls, and the seventh changes nothing but still draws. Then the two H
  // move the highlight up without scrolling back.
  for (auto [top, selected] : std::vector<std::pair<int, int>>{
           {0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {1, 5}, {1, 5}, {1, 4}, {1, 3}}) {
    expected += ListBytes(rows, top, selected);
  }
  EXPECT_EQ(driver.Sent(), expected + kClearing);
}

TEST_F(OpenPackTest, TwoHundredRowsAtMostAndTheHighlightStopsOnRow199) {
  std::vector<Row> rows;
  for (int i = 0; i < 205; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%03d.ANS", i);
    Stage(name, "x");
    if (i < 200) rows.push_back({name, kNoTitle, kNoAuthor});
  }
  // 5 keys bring the highlight to the bottom row and 194 more scroll to top 194, which is row 199.
  // The other 11 draw the same window again, so the stream ends with it at least twice.
  driver.Type(std::string(210, 'P'));
  driver.Type("\x1B");
  driver.Gap();
  Run();
  const std::string last = ListBytes(rows, 194, 5);
  EXPECT_TRUE(driver.Sent().ends_with(last + last + kClearing));
  EXPECT_EQ(driver.Sent().find("F200.ANS"), std::string::npos);
  EXPECT_EQ(RowText(21, 6, 13), "F199.ANS");
}

TEST_F(OpenPackTest, EnterOnAnEmptyListShowsOnlyPressAKey) {
  // The background's "BG" marks a list drawn again after a view: the first list follows the clear
  // screen directly, so the Esc that waits for "BG" cannot come too early.
  WriteWhole("pakshow.ans", "BG");
  driver.Type("\r");
  driver.TypeWhenSent("press a key", "k");
  LeaveAfter(std::string("BG") + ListBytes({}, 0, 0));
  Run();
  EXPECT_EQ(driver.Sent(), std::string(kUnzipping) + kClear + ListBytes({}, 0, 0) + kClear + "press a key" + "BG" +
                               ListBytes({}, 0, 0) + kClearing);
}

TEST_F(OpenPackTest, EscWhileAFileIsShownStopsItAndTheListStaysOpen) {
  // Far longer than the few characters sent before the Esc is read, so the view is certainly cut
  // short.
  Stage("LONG.ANS", std::string(2000, 'x') + "\r\n");
  WriteWhole("pakshow.ans", "BG");
  const std::vector<Row> rows = {{"LONG.ANS", kNoTitle, kNoAuthor}};
  driver.Type("\r");
  driver.TypeWhenSent(std::string(10, 'x'), "\x1B");
  LeaveAfter(std::string("BG") + ListBytes(rows, 0, 0));
  Run();
  // The Esc came after the tenth x: the eleventh was in flight, then the Esc
  // answered "press a key".
  EXPECT_EQ(driver.Sent(), std::string(kUnzipping) + kClear + ListBytes(rows, 0, 0) + kClear + std::string(11, 'x') +
                               "press a key" + "BG" + ListBytes(rows, 0, 0) + kClearing);
}

TEST_F(OpenPackTest, ViewingPausesWithThePagingFlag) {
  std::string lines;
  for (int i = 1; i <= 30; ++i) lines += "line\r\n";
  Stage("PAGE.ANS", lines);
  const std::vector<Row> rows = {{"PAGE.ANS", kNoTitle, kNoAuthor}};
  driver.Type("\r");
  driver.TypeWhenSent("-/-Pause-/-\x1B[11D", " ");
  driver.TypeWhenSent("press a key", " ");
  LeaveAfter(ListBytes(rows, 0, 0));
  Run();
  std::string shown;
  for (int i = 1; i <= 30; ++i) {
    shown += "line\r";
    if (i == 24) shown += std::string("-/-Pause-/-\x1B[11D") + "           \x1B[A\x1B[11D";
    shown += "\n";
  }
  EXPECT_EQ(driver.Sent(), std::string(kUnzipping) + kClear + ListBytes(rows, 0, 0) + kClear + shown + "press a key" +
                               ListBytes(rows, 0, 0) + kClearing);
}

TEST_F(OpenPackTest, FilesTheDoorCannotDeleteStayAndAreListed) {
  WriteWhole(temp_dir / "RO.ANS", "read-only");
  ::chmod((temp_dir / "RO.ANS").c_str(), 0444);
  WriteWhole(temp_dir / ".hidden", "h");
  fs::create_directory(temp_dir / "SUB.ANS");
  WriteWhole(door_dir / "outside.ans", "must survive");
  // A link to a file outside the directory: emptying must neither remove the link nor reach
  // through it to the file.
  fs::create_symlink(door_dir / "outside.ans", temp_dir / "LINK.ANS");
  Stage("A.ANS", "a");
  // RO.ANS is listed although it was there before the extraction, but the hidden file, the
  // directory and the link are not.
  const std::vector<Row> rows = {{"A.ANS", kNoTitle, kNoAuthor}, {"RO.ANS", kNoTitle, kNoAuthor}};
  LeaveAfter(ListBytes(rows, 0, 0));
  Run();
  EXPECT_EQ(driver.Sent(), std::string(kUnzipping) + kClear + ListBytes(rows, 0, 0) + kClearing);
  EXPECT_EQ(TempFiles(), (std::vector<std::string>{".hidden", "LINK.ANS", "RO.ANS", "SUB.ANS"}));
  EXPECT_EQ(ReadWhole(door_dir / "outside.ans"), "must survive");
}

TEST_F(OpenPackTest, ATrailingSlashOnTheDirectoryIsKept) {
  Door.extraction_directory = temp_dir.string() + "/";
  Stage("A.ANS", "a");
  LeaveAfter(ListBytes({{"A.ANS", kNoTitle, kNoAuthor}}, 0, 0));
  Run();
  // The slash reaches the extractor unchanged, and the directory is still emptied afterwards.
  EXPECT_EQ(ExtractorArgs()[7], temp_dir.string() + "/");
  EXPECT_TRUE(TempFiles().empty());
}

TEST_F(OpenPackTest, AMissingExtractorLeavesAnEmptyList) {
  // The caller gets no message for this: the directory has been emptied and nothing fills it, so
  // the window has no rows.
  fs::remove("pkunzip.exe");
  LeaveAfter(ListBytes({}, 0, 0));
  Run();
  EXPECT_EQ(driver.Sent(), std::string(kUnzipping) + kClear + ListBytes({}, 0, 0) + kClearing);
}

TEST_F(OpenPackTest, CarrierLostInTheListLeavesTheFiles) {
  Stage("A.ANS", "a");
  driver.DropCarrierWhenIdle(1000);
  // Run cannot be used here, because the lost carrier ends the door with exit code 1 instead of
  // letting OpenPack return. The emptying that follows a normal return is not reached, so A.ANS
  // stays.
  EXPECT_EQ(ExitCodeOf([] { OpenPack("pack.zip"); }), 1);
  EXPECT_EQ(TempFiles(), std::vector<std::string>{"A.ANS"});
}

TEST(ExtractorArgumentsTest, EveryWordWholeWhateverItHolds) {
  // Both names stay below 255 characters, so String255 holds them whole. Blanks and shell
  // characters must arrive in one word and without added quoting.
  const std::string archive = "/srv/bbs/packs/" + std::string(100, 'a') + " and; rm -rf ~ $(x).zip";
  const std::string dir = "/tmp/node 1/" + std::string(60, 't');
  EXPECT_EQ(ExtractorArguments(String255(archive), String255(dir)),
            (std::vector<std::string>{"-x*.exe", "-x*.gif", "-x*.pcx", "-x*.jpg", "-x*.bin", "-o", archive, dir,
                                      "*.ans"}));
}

TEST(ExtractorArgumentsTest, ANameThatLooksLikeAnOptionStaysAName) {
  // A name that begins with a dash gets "./" in front, so that it cannot be read as an option. A
  // dash further on, as in "packs/-new.zip", needs nothing, and an empty name stays empty.
  const struct {
    const char* archive;
    const char* dir;
    const char* archive_word;
    const char* dir_word;
  } cases[] = {
      {"-new.zip", "-o", "./-new.zip", "./-o"},
      {"-xpack.zip", "-node1/temp", "./-xpack.zip", "./-node1/temp"},
      {"packs/-new.zip", "/tmp/-o", "packs/-new.zip", "/tmp/-o"},
      {"", "temp", "", "temp"},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> words = ExtractorArguments(String255(c.archive), String255(c.dir));
    ASSERT_EQ(words.size(), 9u);
    EXPECT_EQ(words[6], c.archive_word) << c.archive;
    EXPECT_EQ(words[7], c.dir_word) << c.dir;
  }
}

}  // namespace
