#include "pack_editor.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "console_testing.h"
#include "editor_fixture.h"
#include "editor_test_support.h"
#include "program.h"

using namespace packedit_testing;

namespace {

class PackEditorTest : public EditorTest {
 protected:
  static std::string Numbered(int slots) {
    std::string file;
    for (int k = 0; k < slots; ++k) file += Record("pack " + std::to_string(k), std::string("p").append(std::to_string(k)) + ".zip");
    return file;
  }
  static std::string ListRow(int slot) { return std::to_string(slot) + " - pack " + std::to_string(slot); }

  // The list row of `slot` as drawn at `row`, and in which colour its text stands.
  static void ExpectRow(const Screen& s, int row, int slot, std::uint8_t attr) {
    const std::string text = ListRow(slot);
    const int last = 4 + static_cast<int>(text.size());
    EXPECT_EQ(Cells(s, row, 5, last), text) << "row " << row;
    for (int c = 5; c <= last; ++c) {
      ASSERT_EQ(s.cells[(row - 1) * 160 + (c - 1) * 2 + 1], attr) << "row " << row << " column " << c;
    }
  }
  static std::uint8_t AttrAt(const Screen& s, int column, int row) {
    return s.cells[(row - 1) * 160 + (column - 1) * 2 + 1];
  }
};

TEST_F(PackEditorTest, StartScreenInTheConsolesOwnBackground) {
  WriteWhole("packs.dat", Record("Alpha", "a.zip") + Record("Beta", "b.zip") + Record("Gamma", "c.zip"));
  console::SetTextAttr(0x17);  // the background the console had at start stays
  bios::SetCursorShape(0x0D0E);
  EXPECT_EQ(Run(), std::nullopt);
  ASSERT_EQ(keys.waits.size(), 1u);
  const Screen& s = keys.waits[0];
  EXPECT_EQ(Cells(s, 2, 1, 14), "    0 - Alpha ");
  EXPECT_EQ(Cells(s, 3, 1, 13), "    1 - Beta ");
  EXPECT_EQ(Cells(s, 5, 1, 9), "    3 -  ");
  EXPECT_EQ(Cells(s, 20, 1, 10), "    18 -  ");
  EXPECT_EQ(AttrAt(s, 5, 2), 0x19);
  EXPECT_EQ(AttrAt(s, 13, 2), 0x19);
  EXPECT_EQ(AttrAt(s, 5, 3), 0x17);
  EXPECT_EQ(AttrAt(s, 1, 2), 0x17);
  EXPECT_EQ(Cells(s, 24, 1, 4), "    ");
  EXPECT_EQ(Cells(s, 24, 5, 64), packedit::kHelpLine);
  EXPECT_EQ(AttrAt(s, 5, 24), 0x19);
  EXPECT_EQ(AttrAt(s, 64, 24), 0x19);
  for (int row : {1, 21, 22, 23, 25}) EXPECT_EQ(Cells(s, row, 1, 80), std::string(80, ' ')) << row;
  EXPECT_EQ(s.cursor.shape, 0x0D0E);  // kept until the first edit
}

TEST_F(PackEditorTest, RowsAreOnlyAsLongAsTheirText) {
  std::string file;
  for (int k = 0; k < 100; ++k) file += Record(std::string(60, static_cast<char>('!' + k % 90)), "x");
  WriteWhole("packs.dat", file);
  keys.Repeat("P", 99);
  EXPECT_EQ(Run(), std::nullopt);
  const Screen& start = keys.waits.front();
  EXPECT_EQ(Cells(start, 11, 5, 69), "9 - " + std::string(60, '!' + 9) + " ");  // ends in column 68
  EXPECT_EQ(Cells(start, 12, 5, 70), "10 - " + std::string(60, '!' + 10) + " ");
  const Screen& bottom = keys.waits.back();
  EXPECT_EQ(Cells(bottom, 20, 5, 70), "99 - " + std::string(60, '!' + 9) + " ");  // ends in column 69
}

TEST_F(PackEditorTest, SelectionScrollsTheListAtRowsTwentyAndTwo) {
  WriteWhole("packs.dat", Numbered(100));
  // Letters and arrows of both cases do the same.
  keys.Repeat("P", 6).Repeat("p", 6);
  for (int i = 0; i < 6; ++i) keys.Extended(80);
  keys.Type("P");
  keys.Repeat("H", 6).Repeat("h", 6);
  for (int i = 0; i < 6; ++i) keys.Extended(72);
  keys.Type("H");
  EXPECT_EQ(Run(), std::nullopt);
  ASSERT_EQ(keys.waits.size(), 39u);

  // 18 Downs: slot 18 on row 20, nothing scrolled.
  const Screen& at18 = keys.waits[18];
  for (int slot = 0; slot <= 17; ++slot) ExpectRow(at18, slot + 2, slot, 0x07);
  ExpectRow(at18, 20, 18, 0x09);

  // The 19th scrolls rows 2 to 20 up by one.
  const Screen& at19 = keys.waits[19];
  ExpectRow(at19, 2, 1, 0x07);
  ExpectRow(at19, 19, 18, 0x07);
  ExpectRow(at19, 20, 19, 0x09);
  EXPECT_EQ(Cells(at19, 20, 1, 4), "    ");
  EXPECT_EQ(AttrAt(at19, 1, 20), 0x01);   // the entering row is blank in blue on black
  EXPECT_EQ(AttrAt(at19, 80, 20), 0x01);
  EXPECT_EQ(AttrAt(at19, 1, 21), 0x07);   // rows outside the list do not move
  EXPECT_EQ(Cells(at19, 24, 5, 64), packedit::kHelpLine);

  // Back up to slot 1 on row 2: no scroll yet.
  const Screen& at37 = keys.waits[37];
  ExpectRow(at37, 2, 1, 0x09);
  ExpectRow(at37, 3, 2, 0x07);
  ExpectRow(at37, 20, 19, 0x07);

  // One more Up scrolls the other way.
  const Screen& at38 = keys.waits[38];
  ExpectRow(at38, 2, 0, 0x09);
  ExpectRow(at38, 3, 1, 0x07);
  ExpectRow(at38, 20, 18, 0x07);
  EXPECT_EQ(AttrAt(at38, 1, 2), 0x01);
  EXPECT_EQ(AttrAt(at38, 80, 2), 0x01);
  EXPECT_EQ(AttrAt(at38, 1, 1), 0x07);
  EXPECT_EQ(packedit::Editor().Current, 0);
  EXPECT_EQ(packedit::Editor().Top, 0);
}

TEST_F(PackEditorTest, UpAtTheFirstSlotAndDownAtTheLastDrawNothing) {
  WriteWhole("packs.dat", Numbered(100));
  keys.Type("Hh").Extended(72);
  keys.Repeat("P", 99);
  keys.Type("Pp").Extended(80);
  EXPECT_EQ(Run(), std::nullopt);
  ASSERT_EQ(keys.waits.size(), 106u);
  for (int i = 1; i <= 3; ++i) EXPECT_TRUE(keys.waits[i].SameCells(keys.waits[0])) << "Up " << i;
  for (int i = 103; i <= 105; ++i) EXPECT_TRUE(keys.waits[i].SameCells(keys.waits[102])) << "Down " << i;
  ExpectRow(keys.waits[105], 20, 99, 0x09);
  ExpectRow(keys.waits[105], 2, 81, 0x07);
  EXPECT_EQ(packedit::Editor().Current, 99);
  EXPECT_EQ(packedit::Editor().Top, 81);
}

TEST_F(PackEditorTest, OtherKeysAreDropped) {
  WriteWhole("packs.dat", Numbered(5));
  keys.Type("x\t 1").Extended(75).Extended(77).Type("\x08\xFF");
  EXPECT_EQ(Run(), std::nullopt);
  for (const Screen& s : keys.waits) EXPECT_TRUE(s.SameCells(keys.waits[0]));
  EXPECT_EQ(packedit::Editor().Current, 0);
}

// Rows 21 and 22 are written over, never cleared, and a list row shows its new
// description only when it is next drawn, over what the row held.
TEST_F(PackEditorTest, EditWritesOverWhatTheRowsHeld) {
  WriteWhole("packs.dat", Record("ABCDEFGHIJ", "p.zip"));
  WriteWhole("p.zip", "PK");
  keys.Type("\r\r\r");        // keep both: the path stands over the description's head
  keys.Type("\rvwxyz\r\r");   // a shorter description, path kept
  keys.Type("PH");
  EXPECT_EQ(Run(), std::nullopt);
  const std::string description_prompt = packedit::kDescriptionPrompt;
  const std::string path_prompt = packedit::kPathPrompt;

  const Screen& editing_description = keys.waits[1];
  EXPECT_EQ(Cells(editing_description, 21, 1, 26), "    " + description_prompt + " ");
  EXPECT_EQ(Cells(editing_description, 22, 1, 15), "    ABCDEFGHIJ ");
  EXPECT_EQ(editing_description.cursor.column, 15);
  EXPECT_EQ(editing_description.cursor.row, 22);
  EXPECT_EQ(editing_description.cursor.shape, 0x0607);
  EXPECT_EQ(AttrAt(editing_description, 5, 21), 0x09);
  EXPECT_EQ(AttrAt(editing_description, 5, 22), 0x09);

  const Screen& editing_path = keys.waits[2];
  EXPECT_EQ(Cells(editing_path, 21, 5, 32), path_prompt);
  EXPECT_EQ(Cells(editing_path, 22, 5, 15), "p.zipFGHIJ ");
  EXPECT_EQ(editing_path.cursor.column, 10);

  const Screen& second_edit = keys.waits[4];
  EXPECT_EQ(Cells(second_edit, 21, 5, 32), description_prompt + path_prompt.substr(description_prompt.size()));

  const Screen& after_edit = keys.waits[11];
  EXPECT_EQ(Cells(after_edit, 2, 5, 18), "0 - ABCDEFGHIJ");  // not redrawn yet
  EXPECT_EQ(Cells(after_edit, 22, 5, 15), "p.zip      ");
  EXPECT_EQ(after_edit.cursor.shape, 0x1400);  // hidden from the first edit on
  const Screen& redrawn = keys.waits[12];
  EXPECT_EQ(Cells(redrawn, 2, 5, 19), "0 - vwxyzFGHIJ ");
  EXPECT_EQ(AttrAt(redrawn, 5, 2), 0x07);
  EXPECT_EQ(packedit::Editor().list[0].description.Str(), "vwxyz");
  EXPECT_EQ(packedit::Editor().list[0].path.Str(), "p.zip");
}

TEST_F(PackEditorTest, WarningForAMissingPathAndEscThereSaves) {
  keys.Type("\rCool pack\rnope.zip\r\x1B");
  EXPECT_EQ(Run(), 0);
  const Screen& warning = keys.waits.back();
  EXPECT_EQ(Cells(warning, 21, 5, 55), std::string(packedit::kFileNotFoundWarning) + " ");
  EXPECT_EQ(warning.cursor.column, 1);  // the warning ends with a new line
  EXPECT_EQ(warning.cursor.row, 22);
  EXPECT_EQ(ReadWhole("packs.dat"), Record("Cool pack", "nope.zip"));
}

TEST_F(PackEditorTest, TheKeyAtTheWarningIsTakenAsItIsAndActsOnNothing) {
  struct Case {
    const char* name;
    const char* path_keys;
    bool warned;
  };
  const Case cases[] = {
      {"missing file", "nope.zip\r", true},
      {"empty path", "\r", true},
      {"a directory", "sub\r", true},
      {"a read-only file", "ro.zip\r", true},
      {"a file that is there", "ok.zip\r", false},
  };
  std::filesystem::create_directory("sub");
  WriteWhole("ok.zip", "PK");
  WriteWhole("ro.zip", "PK");
  chmod("ro.zip", 0444);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartAfresh();
    // 'P' at the warning is only the key last read: the selection stays.
    keys.Type("\rA\r").Type(c.path_keys).Type("P");
    EXPECT_EQ(Run(), std::nullopt);
    const std::string row21 = Cells(keys.waits.back(), 21, 5, 54);
    EXPECT_EQ(row21 == packedit::kFileNotFoundWarning, c.warned) << row21;
    EXPECT_EQ(packedit::Editor().Current, c.warned ? 0 : 1);
  }
}

TEST_F(PackEditorTest, SavedBytes) {
  std::string five_then_hole;
  for (int k = 0; k < 5; ++k) five_then_hole += Record("slot " + std::to_string(k), "x.zip", 'q');
  five_then_hole += Record("", "hole.zip", 'r') + Record("six", "six.zip", 's');
  std::string zero_records_and_seven = Record("zero", "0.zip");
  for (int k = 1; k <= 6; ++k) zero_records_and_seven += Record("", "");
  zero_records_and_seven += Record("seven", "s.zip");
  std::string only_last(99 * kRecordSize, '\0');
  only_last += Record("last", "s.zip");

  struct Case {
    const char* name;
    std::optional<std::string> old_file;
    std::string keys;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"no file, Esc at once: one empty record", std::nullopt, "\x1B", Record("", "")},
      {"a zero-length file: one empty record", std::string(), "\x1B", Record("", "")},
      {"a loaded list comes back byte for byte", Numbered(3), "\x1B", Numbered(3)},
      {"a hole is kept with the slots behind it, filler bytes and all", five_then_hole, "\x1B", five_then_hole},
      {"slot 0 empty, slots 1 to 3 typed",
       std::nullopt,
       "P\rone\rs.zip\rP\rtwo\rs.zip\rP\rthree\rs.zip\r\x1B",
       Record("", "") + Record("one", "s.zip") + Record("two", "s.zip") + Record("three", "s.zip")},
      {"slot 7 typed while 1 to 6 are empty", Record("zero", "0.zip"), "PPPPPPP\rseven\rs.zip\r\x1B",
       zero_records_and_seven},
      {"only slot 99: all 100 records", std::nullopt, std::string(99, 'P') + "\rlast\rs.zip\r\x1B", only_last},
      {"the last slot emptied is not written", Numbered(5), "PPPP\r\b\b\b\b\b\b\r\r\x1B", Numbered(4)},
      {"of 150 records the first 100", Numbered(150), "\x1B", Numbered(100)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartAfresh();
    std::filesystem::remove("packs.dat");
    WriteWhole("s.zip", "PK");
    if (c.old_file) WriteWhole("packs.dat", *c.old_file);
    keys.Type(c.keys);
    EXPECT_EQ(Run(), 0);
    const std::string saved = ReadWhole("packs.dat");
    EXPECT_EQ(saved.size(), c.want.size());
    EXPECT_TRUE(saved == c.want);
  }
  // Nothing but the list and the test's archive is left in the directory.
  EXPECT_EQ(FilesHere(), (std::vector<std::string>{"packs.dat", "s.zip"}));
}

TEST_F(PackEditorTest, CtrlBreakEndsWithoutSaving) {
  const std::string old_file = Numbered(2);
  WriteWhole("packs.dat", old_file);
  WriteWhole("s.zip", "PK");
  keys.Type("\rnew\rs.zip\rP").Break();
  EXPECT_EQ(Run(), 255);
  EXPECT_EQ(packedit::Editor().list[0].description.Str(), "new");
  EXPECT_TRUE(ReadWhole("packs.dat") == old_file);
}

class EditorFailedSaveTest : public PackEditorTest {
 protected:
  static bool ScreenShows(std::string_view text) {
    for (int row = 1; row <= 25; ++row) {
      if (Cells(row, 1, 80).find(text) != std::string::npos) return true;
    }
    return false;
  }
};

TEST_F(EditorFailedSaveTest, AReadOnlyListIsNeverReplaced) {
  const std::string old_file = Numbered(2);
  WriteWhole("packs.dat", old_file);
  chmod("packs.dat", 0444);
  keys.Type("\rnew\rs.zip\rx\x1B");
  EXPECT_EQ(Run(), 5);
  EXPECT_EQ(Cells(keys.waits.front(), 2, 5, 13), "0 -      ");  // read as missing: an empty list
  EXPECT_TRUE(ReadWhole("packs.dat") == old_file);
  EXPECT_TRUE(ScreenShows("Runtime error 5"));
  EXPECT_EQ(FilesHere(), std::vector<std::string>{"packs.dat"});
}

TEST_F(EditorFailedSaveTest, AFullDiskLeavesTheOldListWhole) {
  const std::string old_file = Numbered(2);
  WriteWhole("packs.dat", old_file);
  keys.Type("PP\rtwo\rs\rxP\rthree\rs\rxP\rfour\rs\rx\x1B");  // five records, 1585 bytes
  // The disk holds only 1000 bytes of any one file.
  rlimit old_limit{};
  getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit small = old_limit;
  small.rlim_cur = 1000;
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  const std::optional<int> code = Run();
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(code, 101);
  EXPECT_TRUE(ReadWhole("packs.dat") == old_file);
  EXPECT_TRUE(ScreenShows("Runtime error 101"));
  EXPECT_EQ(FilesHere(), std::vector<std::string>{"packs.dat"});
}

TEST_F(EditorFailedSaveTest, APartialRecordEndsTheProgramBeforeTheList) {
  const std::string old_file = Numbered(3) + std::string(10, 'x');
  WriteWhole("packs.dat", old_file);
  EXPECT_EQ(Run(), 100);
  EXPECT_TRUE(keys.waits.empty());
  EXPECT_TRUE(ReadWhole("packs.dat") == old_file);
  EXPECT_TRUE(ScreenShows("Runtime error 100"));
}

}  // namespace
