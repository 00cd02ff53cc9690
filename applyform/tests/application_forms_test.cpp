#include "application_forms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "applyform_testing.h"
#include "bios_video.h"
#include "console.h"
#include "crunched_screens.h"
#include "form_keys.h"
#include "position_menu.h"
#include "video_memory.h"

namespace {

using applyform_testing::ApplyformInTempDirTest;
using applyform_testing::CrLfLines;
using applyform_testing::Numbered;
using applyform_testing::RunApplyformWithKeys;
using applyform_testing::WholeRunKeys;
using test_files::ReadWhole;

struct WholeFormCase {
  const char* name;
  Position position;
  std::vector<std::string> answers;  // the handle first
  const char* file_name;
  std::size_t file_lines;
  std::vector<std::string> answer_lines;  // as the file must hold them
  bool samples_screen;  // the end screen asks for samples of work
};

const std::vector<std::string> kStatement = Numbered("why i want in, line ", 10);

std::vector<std::string> AnswersFor(const std::string& handle, const std::string& prefix, int count) {
  std::vector<std::string> answers = Numbered(prefix, count);
  answers[0] = handle;
  return answers;
}

const WholeFormCase kWholeForms[] = {
    {"Artist", Position::kArtist, AnswersFor("Kestrel", "art answer ", 12), "Ke-art.qbx", 23,
     {
         "Handle: Kestrel",
         "Others: art answer 02",
         "Voice#: art answer 03",
         "Age   : art answer 04",
         "Place : art answer 05",
         "affils: art answer 07",
         "past  : art answer 08",
         "How Many ansis/month        ?art answer 09",
         "How Long Been drawing       ?art answer 10",
         "Can Upload art to Korvhaus  ?art answer 06",
         "Have taken classes          ?art answer 11",
         "Can make ansis,bmps or both ?art answer 12",
     },
     true},
    {"Coder", Position::kCoder, AnswersFor("Vantablak", "code answer ", 11), "Va-code.qbx", 22,
     {
         "Handle: Vantablak",
         "Voice#: code answer 02",
         "Age   : code answer 04",
         "Place : code answer 03",
         "affils: code answer 10",
         "past  : code answer 11",
         "Code in what language       ?code answer 05",
         "How Much Experience         ?code answer 06",
         "Code w/ modem support       ?code answer 09",
         "Code w/ sound support       ?code answer 08",
         "Code using VGA              ?code answer 07",
     },
     true},
    {"DistroSite", Position::kDistroSite, AnswersFor("Ozmium", "dist answer ", 17), "Oz-dist.qbx", 30,
     {
         "Handle: Ozmium",
         "BBS   : dist answer 04",
         "Age   : dist answer 02",
         "Place : dist answer 03",
         "affils(sysop): dist answer 14",
         "affils(board): dist answer 15",
         "BBS Number(s): dist answer 05",
         "Modem Type   : dist answer 06",
         "Cpu Type     : dist answer 07",
         "HD Space     : dist answer 08",
         "Software     : dist answer 09",
         "How Long     : dist answer 10",
         "# of users   : dist answer 11",
         "calls/day    : dist answer 12",
         "BBS Theme    : dist answer 13",
         "Sysop affils : dist answer 14",
         "Board affils : dist answer 15",
         "Networks     : dist answer 16",
         "Staff        : dist answer 17",
     },
     false},
    {"Modding", Position::kModdingPosition, AnswersFor("Tarnwick", "mod answer ", 12), "Ta-mod.qbx", 23,
     {
         "Handle: Tarnwick",
         "Voice#: mod answer 02",
         "Age   : mod answer 03",
         "Place : mod answer 04",
         "Nets  : mod answer 12",
         "affils: mod answer 11",
         "Can make Original mods      ?mod answer 10",
         "How Many Originals/month    ?mod answer 06",
         "How Long Been Modding       ?mod answer 09",
         "Can Upload Mods to Korvhaus ?mod answer 07",
         "What software ya mod        ?mod answer 05",
         "Can make original ansis     ?mod answer 08",
     },
     false},
};

class ApplicationFormsTest : public ApplyformInTempDirTest {};

TEST_F(ApplicationFormsTest, EveryFormFilesEveryAnswerInItsPlace) {
  for (const WholeFormCase& form : kWholeForms) {
    SCOPED_TRACE(form.name);
    console::Reset();
    ResetApplyform();
    const std::string keys = WholeRunKeys(form.position, form.answers, kStatement);
    // Up to the end screen's key: the end screen of the position is shown.
    const std::string to_end_screen = keys.substr(0, keys.size() - 1);
    ASSERT_FALSE(RunApplyformWithKeys(to_end_screen).exited);
    std::vector<std::uint8_t> shown(video::Memory(), video::Memory() + video::kSize);
    EXPECT_EQ(bios::CursorShape(), 0x2607);
    console::SetTextAttr(0x07);
    console::ClrScr();
    form.samples_screen ? DrawUploadSamplesScreen() : DrawUploadScreen();
    EXPECT_TRUE(std::equal(shown.begin(), shown.end(), video::Memory())) << "the end screen over a cleared screen";

    console::Reset();
    ResetApplyform();
    std::filesystem::remove(form.file_name);
    const auto end = RunApplyformWithKeys(keys);
    ASSERT_TRUE(end.exited);
    EXPECT_EQ(end.exit_code, 0);
    EXPECT_EQ(FilesHere(), std::vector<std::string>{form.file_name});
    std::vector<std::string> want = form.answer_lines;
    want.push_back("Why do ya wanna join quorbex?\?!?!");
    want.insert(want.end(), kStatement.begin(), kStatement.end());
    const std::string contents = ReadWhole(form.file_name);
    ASSERT_FALSE(contents.empty());
    EXPECT_EQ(contents, CrLfLines(want));
    std::size_t lines = 0;
    for (std::size_t at = contents.find("\r\n"); at != std::string::npos; at = contents.find("\r\n", at + 2)) ++lines;
    EXPECT_EQ(lines, form.file_lines);
    EXPECT_NE(contents.back(), '\x1A') << "no end-of-file mark";
    EXPECT_EQ(CurrentMenuState().chosen, form.position);
    EXPECT_EQ(testing_support::RowText(1, 1, 16), "Coded in full by") << "the credits follow";
    std::filesystem::remove(form.file_name);
  }
}

TEST_F(ApplicationFormsTest, FadesAlternateThroughEveryForm) {
  // Title, menu; form screen; statement screen; out after the statement, in
  // on the end screen; the credits.
  for (const WholeFormCase& form : kWholeForms) {
    SCOPED_TRACE(form.name);
    console::Reset();
    ResetApplyform();
    applyform_testing::FadeRecordingBackend recorder;
    console::InstallBackend(&recorder);
    const auto end = RunApplyformWithKeys(WholeRunKeys(form.position, form.answers, kStatement));
    console::InstallBackend(nullptr);
    ASSERT_TRUE(end.exited);
    EXPECT_EQ(recorder.Fades(), "OIOIOIOIOI");
    std::filesystem::remove(form.file_name);
  }
}

int TrailingBlanks(std::string_view text) {
  const std::size_t kept = text.find_last_not_of(' ');
  return static_cast<int>(kept == std::string_view::npos ? text.size() : text.size() - kept - 1);
}

// The trailing blanks are invisible on the screen as long as they cover the
// previous step's text, so they are checked here against the forms' tables.
TEST(ApplicationFormRecordsTest, PromptsListTextsAndClearingBlanksHaveTheirTrailingBlanks) {
  struct Record {
    const ApplicationForm& form;
    std::vector<int> prompt_blanks;
    int clearing_blanks;
  };
  const Record records[] = {
      {kArtistForm, {0, 0, 0, 16, 0, 0, 11, 3, 0, 0, 9, 0}, 41},
      {kCoderForm, {0, 0, 5, 6, 0, 0, 1, 0, 0, 10, 3}, 31},
      {kDistroSiteForm, {0, 4, 0, 0, 0, 0, 0, 0, 16, 5, 0, 0, 0, 11, 8, 0, 11}, 24},
      {kModdingForm, {0, 0, 20, 0, 0, 2, 4, 0, 25, 0, 27, 2}, 14},
  };
  for (const Record& r : records) {
    SCOPED_TRACE(r.form.file_name_suffix);
    ASSERT_EQ(r.form.questions.size(), r.prompt_blanks.size());
    for (std::size_t q = 0; q < r.prompt_blanks.size(); ++q) {
      EXPECT_EQ(TrailingBlanks(r.form.questions[q].prompt), r.prompt_blanks[q]) << "question " << q + 1;
      if (r.form.position != Position::kDistroSite) {
        for (int at = 1; at <= static_cast<int>(q); ++at) {
          EXPECT_EQ(ListTextAtStep(r.form.questions[q], at), r.form.questions[q].prompt);
        }
      }
    }
    for (int at = 2; at <= static_cast<int>(r.form.questions.size()); ++at) {
      const bool distro_special = r.form.position == Position::kDistroSite && at >= 14 && at <= 16;
      if (!distro_special) {
        EXPECT_EQ(ClearingBlanksAtStep(r.form, at), r.clearing_blanks) << "at " << at;
      }
    }
  }
  EXPECT_EQ(ClearingBlanksAtStep(kDistroSiteForm, 14), 25);
  EXPECT_EQ(ClearingBlanksAtStep(kDistroSiteForm, 15), 33);
  EXPECT_EQ(ClearingBlanksAtStep(kDistroSiteForm, 16), 34);

  // Distro Site list texts: question, then its trailing blanks at questions 1 to 16.
  const std::vector<int> usual_as_prompt = {2, 3, 4, 5, 7, 8, 9, 11, 12, 13, 16};
  for (int q : usual_as_prompt) {
    for (int at = 1; at < q; ++at) {
      EXPECT_EQ(ListTextAtStep(kDistroSiteForm.questions[q - 1], at), kDistroSiteForm.questions[q - 1].prompt)
          << "question " << q << " at " << at;
    }
  }
  struct Listed {
    int question;
    std::vector<int> blanks_at;  // at questions 1, 2, ...
  };
  const Listed listed[] = {
      {6, {1, 1, 0, 1, 0}},
      {10, {1, 1, 1, 1, 2, 1, 1, 1, 3}},
      {14, {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}},
      {15, {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 6, 4}},
      {17, {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 11, 11}},
  };
  for (const Listed& l : listed) {
    const FormQuestion& question = kDistroSiteForm.questions[l.question - 1];
    for (std::size_t at = 1; at <= l.blanks_at.size(); ++at) {
      const std::string_view text = ListTextAtStep(question, static_cast<int>(at));
      EXPECT_EQ(TrailingBlanks(text), l.blanks_at[at - 1]) << "question " << l.question << " at " << at;
      EXPECT_EQ(text.substr(0, text.find_last_not_of(' ') + 1),
                question.prompt.substr(0, question.prompt.find_last_not_of(' ') + 1));
    }
  }
}

}  // namespace
