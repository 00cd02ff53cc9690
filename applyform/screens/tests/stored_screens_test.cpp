#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "crunched_screens.h"
#include "screen_fixture.h"

namespace {

const StoredScreen& Screen(const std::string& name) {
  for (int i = 0; i < kStoredScreenCount; ++i) {
    if (StoredScreens()[i].name == name) return StoredScreens()[i];
  }
  throw std::invalid_argument("no stored screen " + name);
}

std::string RowText(int row, int first_column = 1, int last_column = 80) {
  std::string text;
  for (int column = first_column; column <= last_column; ++column) text += static_cast<char>(video::Char(column, row));
  return text;
}

class StoredScreensTest : public ScreenTest {
 protected:
  static bool RowsUntouched(int first_row, int last_row) {
    for (int row = first_row; row <= last_row; ++row) {
      for (int column = 1; column <= 80; ++column) {
        if (!Untouched(column, row)) return false;
      }
    }
    return true;
  }
};

TEST_F(StoredScreensTest, EachScreenHasItsByteCount) {
  const std::map<std::string, int> counts = {{"banner", 686},    {"form", 694},          {"title", 1524},
                                             {"statement", 1733}, {"upload_samples", 1459}, {"upload", 1368}};
  ASSERT_EQ(kStoredScreenCount, 6);
  for (int i = 0; i < kStoredScreenCount; ++i) {
    const StoredScreen& screen = StoredScreens()[i];
    ASSERT_TRUE(counts.contains(screen.name)) << screen.name;
    EXPECT_EQ(screen.count, counts.at(screen.name)) << screen.name;
  }
}

// Walks the codes of a screen and checks the rules every stored screen keeps.
TEST_F(StoredScreensTest, EachScreenKeepsTheRulesOfAStoredScreen) {
  for (int s = 0; s < kStoredScreenCount; ++s) {
    const StoredScreen& screen = StoredScreens()[s];
    SCOPED_TRACE(screen.name);
    bool foreground_set = false, background_set = false, wrote = false;
    int row_codes = 0, cells_in_row = 0;
    for (std::size_t i = 0; i < screen.count;) {
      const std::uint8_t code = screen.data[i];
      int cells = 0, used = 1;
      if (code <= 15) {
        foreground_set = true;
      } else if (code <= 23) {
        background_set = true;
      } else if (code == 24) {
        ++row_codes;
        cells_in_row = 0;
      } else if (code == 25 || code == 26) {
        used = code == 25 ? 2 : 3;
        ASSERT_LE(i + used, screen.count) << "code " << int{code} << " cut off at the end";
        cells = screen.data[i + 1] + 1;
      } else if (code >= 32) {
        cells = 1;
      } else {
        ADD_FAILURE() << "code " << int{code} << " at byte " << i;
      }
      if (cells > 0 && !wrote) {
        EXPECT_TRUE(foreground_set && background_set) << "first character at byte " << i << " before its colours";
        wrote = true;
      }
      cells_in_row += cells;
      EXPECT_LE(cells_in_row, 80) << "row " << row_codes + 1 << " runs past column 80 at byte " << i;
      i += used;
    }
    EXPECT_EQ(row_codes, 100);
    EXPECT_EQ(screen.data[screen.count - 1], 24) << "ends with its hundredth row code";
  }
}

// The committed bytes are what the art files crunch to: every drawn cell as
// the .bin has it, every cell the .bin leaves undrawn (0 in 0) untouched.
TEST_F(StoredScreensTest, EachScreenDecodesToItsArtFile) {
  for (int s = 0; s < kStoredScreenCount; ++s) {
    const StoredScreen& screen = StoredScreens()[s];
    SCOPED_TRACE(screen.name);
    const std::string path = std::string(QBX_SOURCE_DIR) + "/applyform/screens/art/" + screen.name + ".bin";
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    std::string art{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (art.size() > 4000) {  // a SAUCE record after the screen, for the editors
      ASSERT_EQ(art[4000], '\x1A');
      ASSERT_EQ(art.substr(art.size() - 128, 7), "SAUCE00");
      art.resize(4000);
    }
    ASSERT_EQ(art.size(), 4000u);
    FillWithSentinel();
    DecodeCrunched(screen.data, 1, 1, screen.count);
    for (std::size_t cell = 0; cell < 2000; ++cell) {
      const auto ch = static_cast<std::uint8_t>(art[cell * 2]), attr = static_cast<std::uint8_t>(art[cell * 2 + 1]);
      const bool drawn = ch != 0 || attr != 0;
      ASSERT_EQ(video::Memory()[cell * 2], drawn ? ch : kSentinelChar) << "cell " << cell;
      ASSERT_EQ(video::Memory()[cell * 2 + 1], drawn ? attr : kSentinelAttr) << "cell " << cell;
    }
  }
}

TEST_F(StoredScreensTest, DrawingOperationsDrawTheirOwnScreen) {
  const struct {
    void (*draw)();
    const char* name;
  } operations[] = {{DrawBannerScreen, "banner"}, {DrawFormScreen, "form"},
                    {DrawTitleScreen, "title"},   {DrawStatementScreen, "statement"},
                    {DrawUploadSamplesScreen, "upload_samples"}, {DrawUploadScreen, "upload"}};
  for (const auto& op : operations) {
    SCOPED_TRACE(op.name);
    FillWithSentinel();
    const StoredScreen& screen = Screen(op.name);
    DecodeCrunched(screen.data, 1, 1, screen.count);
    const std::vector<std::uint8_t> expected = Snapshot();
    FillWithSentinel();
    op.draw();
    EXPECT_EQ(Snapshot(), expected);
  }
}

TEST_F(StoredScreensTest, TitleScreenLeavesTheMenuRowsAndWritesItsHeaderAndCredit) {
  DrawTitleScreen();
  EXPECT_TRUE(RowsUntouched(1, 2));
  EXPECT_TRUE(RowsUntouched(15, 17));
  EXPECT_TRUE(RowsUntouched(21, 25));
  const std::string header = RowText(3);
  for (const char* words : {"Q U O R B E X", "B B S", "M O D D I N G"}) {
    EXPECT_NE(header.find(words), std::string::npos) << words;
  }
  EXPECT_NE(RowText(13).find("art by zyphrax"), std::string::npos);
  for (int row = 4; row <= 14; ++row) EXPECT_FALSE(Untouched(1, row)) << "logo row " << row;
  for (int row = 18; row <= 20; ++row) EXPECT_FALSE(Untouched(80, row)) << "band row " << row;
}

TEST_F(StoredScreensTest, BannerScreenLeavesRows9To25AsTheyWere) {
  DrawUploadScreen();
  const std::vector<std::uint8_t> upload = Snapshot();
  DrawBannerScreen();
  const std::vector<std::uint8_t> both = Snapshot();
  EXPECT_TRUE(std::equal(upload.begin() + 8 * 160, upload.end(), both.begin() + 8 * 160));
  EXPECT_EQ(RowText(1, 1, 13), "q u o r b e x");
  EXPECT_EQ(RowText(1, 68, 80), "q u o r b e x");
}

TEST_F(StoredScreensTest, FormScreenKeepsTheQuestionAreaBlank) {
  DrawFormScreen();
  for (int row = 5; row <= 23; ++row) {
    for (int column = 13; column <= 71; ++column) {
      const bool blank = video::Char(column, row) == ' ' && (video::Attr(column, row) & 0xF0) == 0;
      ASSERT_TRUE(Untouched(column, row) || blank) << column << "," << row;
    }
    EXPECT_FALSE(Untouched(1, row) && Untouched(80, row)) << "edge art on row " << row;
  }
  const std::string top = RowText(1);
  for (const char* words : {"q u o r b e x", "m o d d i n g", "c r e w"}) {
    EXPECT_NE(top.find(words), std::string::npos) << words;
  }
  int rule = 0;
  for (int column = 1; column <= 80; ++column) rule += video::Char(column, 24) != ' ' && !Untouched(column, 24);
  EXPECT_GE(rule, 60) << "a rule along row 24";
}

TEST_F(StoredScreensTest, StatementScreenHeadingAndTypingRows) {
  DrawStatementScreen();
  EXPECT_TRUE(RowsUntouched(14, 24));
  const std::string heading = "Why do you want to join the qUORBEX BBS Modding Crew (";
  const std::string lines = "10 Lines";
  ASSERT_EQ(RowText(13, 10, 10 + heading.size() + lines.size()), heading + lines + ")");
  for (int column = 10; column <= 72; ++column) {
    const bool grey = column >= 64 && column <= 71;
    EXPECT_EQ(video::Attr(column, 13), grey ? 0x08 : 0x07) << "column " << column;
  }
  for (int column = 1; column <= 80; ++column) {
    EXPECT_NE(video::Char(column, 12), ' ') << "rule on row 12, column " << column;
    EXPECT_NE(video::Char(column, 25), ' ') << "rule on row 25, column " << column;
  }
}

TEST_F(StoredScreensTest, UploadScreensShareTheLogoAndNameTheBoard) {
  DrawUploadSamplesScreen();
  const std::vector<std::uint8_t> samples = Snapshot();
  const std::string login = "Login: NEWAPP   Password: qUORBEX   Phone: (555) 314-1592";
  const std::string instruction = RowText(18) + RowText(19);
  EXPECT_NE(instruction.find("Korvhaus"), std::string::npos);
  EXPECT_NE(instruction.find("(555) 314-1592"), std::string::npos);
  EXPECT_NE(instruction.find("zipped under the same name"), std::string::npos);
  EXPECT_NE(RowText(21).find(login), std::string::npos);

  FillWithSentinel();
  DrawUploadScreen();
  const std::vector<std::uint8_t> upload = Snapshot();
  EXPECT_TRUE(std::equal(samples.begin(), samples.begin() + 16 * 160, upload.begin())) << "rows 1-16";
  EXPECT_NE(RowText(18).find("Korvhaus"), std::string::npos);
  EXPECT_NE(RowText(18).find("(555) 314-1592"), std::string::npos);
  EXPECT_EQ(RowText(18).find("zipped"), std::string::npos);
  EXPECT_NE(RowText(20).find(login), std::string::npos);
  EXPECT_EQ(UntouchedCells(), 0) << "the end screens cover the whole screen";
}

}  // namespace
