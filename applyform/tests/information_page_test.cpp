#include "information_page.h"

#include <gtest/gtest.h>

#include <map>

#include "applyform_testing.h"
#include "console.h"
#include "video_memory.h"

namespace {

using applyform_testing::ApplyformTest;
using applyform_testing::RecordingBackend;
using applyform_testing::RowText;

class InformationPageTest : public ApplyformTest {
 protected:
  void SetUp() override {
    ApplyformTest::SetUp();
    // As the menu leaves it: foreground 6 on 0, the screen cleared, the
    // banner on rows 1-8 (here a marker that must survive).
    console::TextColor(6);
    console::TextBackground(0);
    console::ClrScr();
    for (int row = 1; row <= 8; ++row)
      for (int col = 1; col <= 80; ++col) video::Char(col, row) = 'B';
  }
};

struct PageRow {
  int row, column;
  std::string text;
  std::string colours;  // per character: W colour 15, g colour 7, b colour 9, space: any
};

const PageRow kPage[] = {
    {10, 22, "Founders: Zyphrax and Mordant", "WWWWWWWWW ggggggg WWW ggggggg"},
    {11, 6, "Seniors: Kestrel, Vantablak, Ozmium and Tarnwick",
     "WWWWWWWW gggggggW gggggggggW gggggg WWW gggggggg"},
    {12, 26, "Founded on: March 3rd, 1995", "WWWWWWW WWW ggggg gggW gggg"},
    {13, 15, "World HeadQuarters: Korvhaus (555) 314-1592", "WWWWW WWWWWWWWWWWWW gggggggg WgggW gggWgggg"},
    {22, 47, "- ZX/MD", "W ggWgg"},
};
constexpr int kParagraphRow = 15;
constexpr int kParagraphColumn = 10;

TEST_F(InformationPageTest, RowsColumnsAndColours) {
  ShowInformation();
  std::map<int, const PageRow*> by_row;
  for (const PageRow& r : kPage) by_row[r.row] = &r;
  for (int row = 9; row <= 25; ++row) {
    SCOPED_TRACE(row);
    if (by_row.count(row)) {
      const PageRow& r = *by_row[row];
      const int end = r.column + static_cast<int>(r.text.size()) - 1;
      EXPECT_EQ(RowText(row, 1, r.column - 1), std::string(r.column - 1, ' '));
      EXPECT_EQ(RowText(row, r.column, end), r.text);
      EXPECT_EQ(RowText(row, end + 1, 80), std::string(80 - end, ' '));
      for (std::size_t i = 0; i < r.colours.size(); ++i) {
        if (r.colours[i] == ' ') continue;
        const std::uint8_t want = r.colours[i] == 'W' ? 0x0F : 0x07;
        EXPECT_EQ(video::Attr(r.column + static_cast<int>(i), row), want) << "at " << r.text.substr(i);
      }
    } else if (row >= kParagraphRow && row < kParagraphRow + kInformationParagraphLines) {
      const std::string line = RowText(row, kParagraphColumn, kParagraphColumn + 60);
      EXPECT_EQ(RowText(row, 1, kParagraphColumn - 1), std::string(kParagraphColumn - 1, ' '));
      EXPECT_NE(line.front(), ' ');
      EXPECT_NE(line.back(), ' ');
      EXPECT_EQ(line.find("   "), std::string::npos) << "justified with single and double spaces";
      EXPECT_EQ(RowText(row, kParagraphColumn + 61, 80), std::string(80 - 70, ' '));
      for (int col = kParagraphColumn; col < kParagraphColumn + 61; ++col) EXPECT_EQ(video::Attr(col, row), 0x09);
    } else {
      EXPECT_EQ(RowText(row), std::string(80, ' ')) << "an empty row";
    }
  }
  EXPECT_EQ(RowText(15, 10, 16), "qUORBEX");
  for (int row = 1; row <= 8; ++row) EXPECT_EQ(RowText(row), std::string(80, 'B')) << "banner row " << row;
  EXPECT_EQ(console::WhereX(), 54);
  EXPECT_EQ(console::WhereY(), 22);
  EXPECT_EQ(console::TextAttr(), 0x07);
}

TEST_F(InformationPageTest, HeaderRowsAreTypedAFewLettersAtATime) {
  RecordingBackend& recorder = Record();
  ShowInformation();
  // Where the values begin: behind the label and its blank.
  const std::map<int, std::pair<int, int>> values = {
      {10, {32, 50}}, {11, {15, 53}}, {12, {38, 52}}, {13, {35, 57}}};
  std::map<int, std::vector<int>> waits_on_row;
  int pauses = 0;
  for (const RecordingBackend::Wait& wait : recorder.waits) {
    if (wait.milliseconds == 5) {
      // The paragraph's lines 2 to 6 and the signature, each after a 5 ms pause.
      EXPECT_EQ(wait.column, 1);
      EXPECT_EQ(wait.row, 16 + pauses);
      ++pauses;
      continue;
    }
    EXPECT_TRUE(wait.milliseconds == 50 || wait.milliseconds == 90 || wait.milliseconds == 130 ||
                wait.milliseconds == 170)
        << wait.milliseconds;
    EXPECT_TRUE(wait.row >= 10 && wait.row <= 13) << "typing only on the header rows";
    waits_on_row[wait.row].push_back(wait.column);
  }
  EXPECT_EQ(pauses, 6);
  for (const auto& [row, span] : values) {
    SCOPED_TRACE(row);
    const auto [first, last] = span;
    std::vector<int> at;
    for (int col : waits_on_row[row])
      if (col >= first) at.push_back(col);
    ASSERT_FALSE(at.empty());
    EXPECT_EQ(at.front(), first) << "a delay before the value's first letters";
    at.push_back(last + 1);
    for (std::size_t i = 1; i < at.size(); ++i) {
      EXPECT_GE(at[i] - at[i - 1], 1) << "at column " << at[i - 1];
      EXPECT_LE(at[i] - at[i - 1], 3) << "at most three letters between delays, at column " << at[i - 1];
    }
  }
}

TEST_F(InformationPageTest, TextsKeepTheFixedLabelsAndShape) {
  const auto texts = InformationTexts();
  ASSERT_EQ(texts.size(), 16u);
  EXPECT_EQ(texts[0], "|CR                     |15F|D2o|D3u|D1n|D2de|D3rs|D1:|07 ");
  EXPECT_EQ(texts[2], "     |15|D4S|D2en|D2i|D3or|D1s:|07 ");
  EXPECT_EQ(texts[5], "                         |15|D4F|D1o|D3un|D2d|D1ed |D3on|D2:|07 ");
  EXPECT_EQ(texts[7], "              |15|D3|D4W|D2or|D2ld |D3H|D2ea|D1d|D3Qu|D2ar|D1t|D2ers|D3:|07 ");
  for (std::string_view text : texts) EXPECT_LE(text.size(), 255u) << text;
  for (int i = 0; i < kInformationParagraphLines; ++i) {
    std::string_view line = texts[kInformationHeaderTexts + i];
    if (i == 0) {
      ASSERT_TRUE(line.starts_with("|CR|09"));
      line.remove_prefix(6);
    }
    ASSERT_EQ(line.size(), 9u + 61u + 3u) << line;
    EXPECT_EQ(line.substr(0, 9), "         ");
    EXPECT_EQ(line.substr(70), "|CR");
    EXPECT_EQ(line.substr(9, 61).find('|'), std::string_view::npos);
  }
  EXPECT_TRUE(texts[15].starts_with("|CR" + std::string(46, ' ') + "|15- |07"));
}

}  // namespace
