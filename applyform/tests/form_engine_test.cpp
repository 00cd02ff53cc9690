#include "form_engine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "application_forms.h"
#include "applyform_testing.h"
#include "bios_video.h"
#include "console.h"
#include "crunched_screens.h"
#include "form_keys.h"
#include "video_memory.h"

namespace {

using applyform_testing::ApplyformInTempDirTest;
using applyform_testing::CrLfLines;
using applyform_testing::LinesOf;
using applyform_testing::MenuKeysFor;
using applyform_testing::Numbered;
using applyform_testing::RowAttrs;
using applyform_testing::RowText;
using applyform_testing::RunApplyformWithKeys;
using applyform_testing::RunEnd;
using applyform_testing::WholeRunKeys;
using test_files::ReadWhole;

struct ShownQuestion {
  const char* words;  // what the screen shows of the prompt and the list text
  int input_width;
};

struct FormCase {
  const char* name;
  Position position;
  std::vector<ShownQuestion> questions;
};

const FormCase kForms[] = {
    {"Artist", Position::kArtist, {
         {"What is your handle?", 57},
         {"Do you have any other handles?", 57},
         {"What is your voice phone number?", 60},
         {"How old are you?", 61},
         {"Where are you located?", 62},
         {"Will you be able to deliver all your artwork?", 63},
         {"What affils do you currently have?", 62},
         {"What past affils have you have?", 63},
         {"How many ansi's can you make per month?", 39},
         {"How many years have you been drawing ansi's?", 59},
         {"Have you ever been in an art class?", 60},
         {"Are you applying for ansi or bmp or both?", 60},
     }},
    {"Coder", Position::kCoder, {
         {"What is your handle?", 57},
         {"What is your voice phone #?", 57},
         {"Where are you located?", 57},
         {"How old are you?", 57},
         {"What language do you code in?", 57},
         {"How much experience do you have?", 57},
         {"Can you code with vga graphics?", 57},
         {"Can you code with a sound board?", 57},
         {"Can you code with modem support (mandatory)?", 57},
         {"What affils do you currently have?", 57},
         {"What past affils have you have?", 57},
     }},
    {"Distro Site", Position::kDistroSite, {
         {"What is your handle?", 57},
         {"How old are you?", 57},
         {"Where are you located?", 57},
         {"What is the name of your bbs?", 57},
         {"List all phone #'s for the bbs:", 57},
         {"What is your modem brand/speed?", 57},
         {"What type of cpu is your board on?", 57},
         {"How much total/free HD space do you have?", 57},
         {"What software do you run?", 57},
         {"How long has it been up?", 57},
         {"How many users do you have?", 57},
         {"How many calls do you get per day on avg?", 57},
         {"What is the general theme (art, warez, etc)?", 57},
         {"What affils do you personally have?", 57},
         {"What affils does your bbs have?", 57},
         {"What networks does your bbs carry?", 57},
         {"List your staff members:", 57},
     }},
    {"Modding Position", Position::kModdingPosition, {
         {"What is your handle?", 63},
         {"What is your voice telephone number?", 63},
         {"How old are you?", 63},
         {"Where are you located?", 63},
         {"What software can you mod in (Obv/2 and RG only)?", 63},
         {"How many original mods can you make in a month?", 63},
         {"Can you upload your mods to the WHQ in 555?", 63},
         {"Can you make your own ansi's? (complete artist app too)", 63},
         {"How long have you been modding?", 63},
         {"Can you come up with new and original mods?", 63},
         {"Your BBS affils:", 63},
         {"Your BBS nets:", 63},
     }},
};

std::string Blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// A distinct answer for question `k` that reaches the last column of its own
// input line, so that only a line at least as wide removes it.
std::string LongAnswer(int k, int input_width) {
  std::string answer;
  for (int i = 0; i < input_width - 1; ++i) answer.push_back(static_cast<char>('A' + (k + i) % 26));
  return answer;
}

class FormEngineTest : public ApplyformInTempDirTest {
 protected:
  // The keys up to the moment question k of the form waits for its answer.
  static std::string KeysToQuestion(const FormCase& form, int k) {
    std::vector<std::string> answers;
    for (int i = 1; i < k; ++i) answers.push_back(LongAnswer(i, form.questions[i - 1].input_width));
    return "x" + MenuKeysFor(form.position) + LinesOf(answers);
  }
};

TEST_F(FormEngineTest, QuestionAreaAtEveryStepShowsOnlyTheCurrentAndTheComingQuestions) {
  for (const FormCase& form : kForms) {
    const int n = static_cast<int>(form.questions.size());
    for (int k = 1; k <= n; ++k) {
      SCOPED_TRACE(std::string(form.name) + ", question " + std::to_string(k));
      console::Reset();
      ResetApplyform();
      ASSERT_FALSE(RunApplyformWithKeys(KeysToQuestion(form, k)).exited);
      const ShownQuestion& current = form.questions[k - 1];
      const std::string prompt = current.words;
      const int prompt_end = 15 + static_cast<int>(prompt.size());
      // Row 6: the current question in white, nothing else in the question area.
      EXPECT_EQ(RowText(6, 13, 71), Blanks(3) + prompt + Blanks(71 - prompt_end));
      EXPECT_EQ(RowAttrs(6, 16, prompt_end), std::vector<std::uint8_t>(prompt.size(), 0x0F));
      // Row 7: the dash and the blanks of this question's input line, in white.
      const int line_end = 16 + current.input_width;
      EXPECT_EQ(RowText(7, 13, line_end), Blanks(3) + "-" + Blanks(current.input_width));
      EXPECT_EQ(RowAttrs(7, 16, line_end), std::vector<std::uint8_t>(current.input_width + 1, 0x0F));
      // Rows 8 on: the coming questions in light grey, then nothing down to row 23.
      for (int row = 8; row <= 23; ++row) {
        const int listed = k + row - 7;
        if (listed <= n) {
          const std::string words = form.questions[listed - 1].words;
          EXPECT_EQ(RowText(row, 13, 71), Blanks(3) + words + Blanks(56 - static_cast<int>(words.size())))
              << "row " << row;
          EXPECT_EQ(RowAttrs(row, 16, 15 + static_cast<int>(words.size())),
                    std::vector<std::uint8_t>(words.size(), 0x07));
        } else {
          EXPECT_EQ(RowText(row, 13, 71), Blanks(59)) << "row " << row;
        }
      }
      // The answer is read at column 18 of row 7, in light grey, cursor hidden.
      EXPECT_EQ(console::WhereX(), 18);
      EXPECT_EQ(console::WhereY(), 7);
      EXPECT_EQ(console::TextAttr(), 0x07);
      EXPECT_EQ(bios::CursorShape(), 0x2607);
    }
  }
}

TEST_F(FormEngineTest, QuestionStepsLeaveTheFormScreenOutsideTheQuestionArea) {
  // At the first Distro Site question the list fills rows 8 to 23; nothing
  // reaches row 24 or scrolls the screen.
  const FormCase& distro = kForms[2];
  for (int k : {1, 9, 17}) {
    SCOPED_TRACE(k);
    console::Reset();
    ResetApplyform();
    ASSERT_FALSE(RunApplyformWithKeys(KeysToQuestion(distro, k)).exited);
    const std::vector<std::uint8_t> shown(video::Memory(), video::Memory() + video::kSize);
    console::SetTextAttr(0x06);  // as the menu's bar text leaves it
    console::ClrScr();
    DrawFormScreen();
    for (int row = 1; row <= 25; ++row) {
      for (int col = 1; col <= 80; ++col) {
        const bool question_area = row >= 5 && row <= 23 && col >= 13 && col <= 71;
        const bool input_line = row == 7 && col <= 16 + 57;
        if (question_area || input_line) continue;
        const std::size_t at = (row - 1) * 160 + (col - 1) * 2;
        EXPECT_EQ(shown[at], video::Memory()[at]) << "column " << col << " row " << row;
        EXPECT_EQ(shown[at + 1], video::Memory()[at + 1]) << "column " << col << " row " << row;
      }
    }
  }
}

TEST_F(FormEngineTest, AnAnswerReachingPastTheNextInputLineStaysPartlyVisible) {
  // Artist question 8 has 63 blanks, question 9 only 39 (columns 16 to 55).
  const FormCase& artist = kForms[0];
  ASSERT_FALSE(RunApplyformWithKeys(KeysToQuestion(artist, 9)).exited);
  const std::string answer8 = LongAnswer(8, 63);  // columns 18 to 79
  EXPECT_EQ(RowText(7, 16, 55), "-" + Blanks(39));
  EXPECT_EQ(RowText(7, 56, 79), answer8.substr(56 - 18));
}

TEST_F(FormEngineTest, FileNameIsTheHandlesFirstTwoCharactersAndTheSuffix) {
  struct Case {
    const char* handle;
    const char* suffix;
    const char* name;
  };
  const Case cases[] = {
      {"", "-art.qbx", "-art.qbx"},
      {"Z", "-code.qbx", "Z-code.qbx"},
      {"Zy", "-dist.qbx", "Zy-dist.qbx"},
      {"zyphrax", "-mod.qbx", "zy-mod.qbx"},
      {"Zy phrax", "-art.qbx", "Zy-art.qbx"},
      {" Z", "-art.qbx", " Z-art.qbx"},
      {"..", "-art.qbx", "..-art.qbx"},
      // A '/' would put the file into another directory: it becomes '_'.
      {"/etc/passwd", "-art.qbx", "_e-art.qbx"},
      {"a/b", "-art.qbx", "a_-art.qbx"},
      {"//", "-art.qbx", "__-art.qbx"},
      {"/", "-art.qbx", "_-art.qbx"},
      {"ab/", "-art.qbx", "ab-art.qbx"},
  };
  for (const Case& c : cases) EXPECT_EQ(ApplicationFileName(c.handle, c.suffix), c.name) << c.handle;
}

TEST_F(FormEngineTest, HandlesGiveTheseFilesInTheCurrentDirectory) {
  struct Case {
    const char* handle;
    const char* file;
  };
  const Case cases[] = {
      {"", "-art.qbx"}, {"K", "K-art.qbx"}, {"Ke", "Ke-art.qbx"}, {"Kestrel", "Ke-art.qbx"},
      {"./up", "._-art.qbx"}, {"/x", "_x-art.qbx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.handle);
    console::Reset();
    ResetApplyform();
    std::vector<std::string> answers = Numbered("a", 12);
    answers[0] = c.handle;
    const auto end = RunApplyformWithKeys(WholeRunKeys(Position::kArtist, answers, Numbered("s", 10)));
    ASSERT_TRUE(end.exited);
    EXPECT_EQ(end.exit_code, 0);
    EXPECT_EQ(FilesHere(), std::vector<std::string>{c.file});
    const std::string contents = ReadWhole(c.file);
    EXPECT_TRUE(contents.starts_with("Handle: " + std::string(c.handle) + "\r\nOthers: a02\r\n")) << contents;
    std::filesystem::remove(c.file);
  }
  EXPECT_FALSE(std::filesystem::exists(dir_.parent_path() / "-art.qbx"));
}

TEST_F(FormEngineTest, ASecondApplicationOverwritesTheFirstAndPositionsKeepTheirOwnFiles) {
  {
    std::ofstream old("Ke-art.qbx", std::ios::binary);
    old << std::string(5000, '#');
  }
  std::vector<std::string> answers = Numbered("b", 12);
  answers[0] = "Kestrel";
  ASSERT_TRUE(RunApplyformWithKeys(WholeRunKeys(Position::kArtist, answers, Numbered("t", 10))).exited);
  const std::string artist_file = ReadWhole("Ke-art.qbx");
  EXPECT_TRUE(artist_file.starts_with("Handle: Kestrel\r\n"));
  EXPECT_TRUE(artist_file.ends_with("Why do ya wanna join quorbex?\?!?!\r\n" + CrLfLines(Numbered("t", 10))));
  EXPECT_EQ(artist_file.find("##"), std::string::npos) << "nothing of the old file is left";

  console::Reset();
  ResetApplyform();
  answers.resize(11);
  ASSERT_TRUE(RunApplyformWithKeys(WholeRunKeys(Position::kCoder, answers, Numbered("u", 10))).exited);
  EXPECT_EQ(FilesHere(), (std::vector<std::string>{"Ke-art.qbx", "Ke-code.qbx"}));
  EXPECT_EQ(ReadWhole("Ke-art.qbx"), artist_file);
}

TEST_F(FormEngineTest, AnAnswerTakesAtMost126Characters) {
  std::string typed;
  for (int i = 0; i < 126; ++i) typed.push_back(static_cast<char>('a' + i % 26));
  const std::string too_long = typed + "Z";  // the 127th is ignored, and not echoed
  const std::string keys = "x" + MenuKeysFor(Position::kModdingPosition) + "Tarnwick\r" + too_long;
  ASSERT_FALSE(RunApplyformWithKeys(keys).exited);
  // 63 characters from column 18 of row 7, the rest wrapped onto row 8.
  EXPECT_EQ(RowText(7, 18, 80), typed.substr(0, 63));
  EXPECT_EQ(RowText(8, 1, 63), typed.substr(63));
  EXPECT_NE(video::Char(64, 8), 'Z');
  EXPECT_EQ(console::WhereX(), 64);
  EXPECT_EQ(console::WhereY(), 8);

  console::Reset();
  ResetApplyform();
  std::vector<std::string> answers = Numbered("m", 12);
  answers[0] = "Tarnwick";
  answers[1] = too_long;
  ASSERT_TRUE(RunApplyformWithKeys(WholeRunKeys(Position::kModdingPosition, answers, Numbered("s", 10))).exited);
  EXPECT_TRUE(ReadWhole("Ta-mod.qbx").starts_with("Handle: Tarnwick\r\nVoice#: " + typed + "\r\nAge   : m03\r\n"));
}

TEST_F(FormEngineTest, EmptyAnswersKeepTheirLabelsAndEnterTenTimesGivesTenEmptyLines) {
  const std::vector<std::string> empty_answers(11, "");
  const std::vector<std::string> empty_statement(10, "");
  const auto end = RunApplyformWithKeys(WholeRunKeys(Position::kCoder, empty_answers, empty_statement));
  ASSERT_TRUE(end.exited);
  EXPECT_EQ(end.exit_code, 0);
  EXPECT_EQ(ReadWhole("-code.qbx"),
            CrLfLines({"Handle: ", "Voice#: ", "Age   : ", "Place : ", "affils: ", "past  : ",
                       "Code in what language       ?", "How Much Experience         ?",
                       "Code w/ modem support       ?", "Code w/ sound support       ?",
                       "Code using VGA              ?", "Why do ya wanna join quorbex?\?!?!", "", "", "", "", "", "",
                       "", "", "", ""}));
}

TEST_F(FormEngineTest, StatementLinesAreTypedFromColumnFiveWithTheCursorShown) {
  std::vector<std::string> answers = Numbered("d", 17);
  const std::string keys = "x" + MenuKeysFor(Position::kDistroSite) + LinesOf(answers) + "first line\rsecond\r";
  ASSERT_FALSE(RunApplyformWithKeys(keys).exited);
  // The file is open with its answer lines; the statement is still being typed.
  EXPECT_TRUE(std::filesystem::exists("d0-dist.qbx"));
  EXPECT_EQ(RowText(14, 1, 16), Blanks(4) + "first line  ");
  EXPECT_EQ(RowAttrs(14, 5, 14), std::vector<std::uint8_t>(10, 0x07));
  EXPECT_EQ(RowText(15, 5, 11), "second ");
  EXPECT_EQ(console::WhereX(), 5);
  EXPECT_EQ(console::WhereY(), 16);
  EXPECT_EQ(bios::CursorShape(), 0x0506);
}

TEST_F(FormEngineTest, TheTenthStatementLineIsOnRow23AndTheCursorIsHiddenAfterIt) {
  std::vector<std::string> answers = Numbered("d", 12);
  const std::string keys = "x" + MenuKeysFor(Position::kArtist) + LinesOf(answers) + LinesOf(Numbered("line ", 9)) + "last";
  ASSERT_FALSE(RunApplyformWithKeys(keys).exited);
  EXPECT_EQ(RowText(22, 5, 11), "line 09");
  EXPECT_EQ(RowText(23, 5, 8), "last");
  EXPECT_EQ(bios::CursorShape(), 0x0506);
  console::Reset();
  ResetApplyform();
  ASSERT_FALSE(RunApplyformWithKeys(keys + "\r").exited);  // now at the end screen's key
  EXPECT_EQ(bios::CursorShape(), 0x2607);
}

TEST_F(FormEngineTest, AFileThatCannotBeCreatedEndsTheProgramWithTheRuntimeError) {
  {
    std::ofstream old("Ke-art.qbx", std::ios::binary);
    old << "kept";
  }
  std::filesystem::permissions("Ke-art.qbx", std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  std::vector<std::string> answers = Numbered("e", 12);
  answers[0] = "Kestrel";
  const auto end = RunApplyformWithKeys("x" + MenuKeysFor(Position::kArtist) + LinesOf(answers));
  ASSERT_TRUE(end.exited);
  EXPECT_EQ(end.exit_code, 5);  // access denied
  EXPECT_EQ(ReadWhole("Ke-art.qbx"), "kept");
  bool message_shown = false;
  for (int row = 1; row <= 25; ++row) message_shown |= RowText(row).starts_with("Runtime error 5");
  EXPECT_TRUE(message_shown);
}

// Where the application file could not be made, the program ends before
// the first question with the runtime error the file would have got, and no
// answer is typed for nothing (a directory that may not be written: the
// built program in tmux, terminal_session_test.cpp).
TEST_F(FormEngineTest, ADirectoryThatTakesNoNewFileEndsTheProgramBeforeTheFirstQuestion) {
  const std::filesystem::path gone = dir_ / "gone";
  std::filesystem::create_directory(gone);
  RunEnd end;
  {
    const test_files::CurrentDirectory in_gone(gone);
    std::filesystem::remove(gone);  // still the current directory, but nothing can be made in it
    end = RunApplyformWithKeys("x" + MenuKeysFor(Position::kArtist));
  }
  ASSERT_TRUE(end.exited) << "the program waits for an answer";
  EXPECT_EQ(end.exit_code, 2);  // file not found, as the file's own creation gives there
  bool message_shown = false, question_shown = false;
  for (int row = 1; row <= 25; ++row) {
    message_shown |= RowText(row).starts_with("Runtime error 2: file not found");
    question_shown |= RowText(row).find("What is your handle?") != std::string::npos;
  }
  EXPECT_TRUE(message_shown);
  EXPECT_FALSE(question_shown);
  EXPECT_TRUE(FilesHere().empty());
}

}  // namespace
