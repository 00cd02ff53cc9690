#include "form_engine.h"

#include <string>

#include "application_file_check.h"
#include "console.h"
#include "crunched_screens.h"
#include "dos_text_file.h"
#include "palette_fader.h"
#include "screen_change.h"

namespace {

constexpr int kQuestionColumn = 16;
constexpr int kPromptRow = 6;
constexpr int kInputRow = 7;
constexpr int kAnswerColumn = 18;
constexpr int kFirstListRow = 8;
constexpr int kStatementColumn = 5;
constexpr int kFirstStatementRow = 14;
constexpr int kWhite = 15;
constexpr int kLightGrey = 7;

FormAnswers form_answers;

void AskQuestion(const ApplicationForm& form, int k) {
  const int n = static_cast<int>(form.questions.size());
  const FormQuestion& question = form.questions[k - 1];

  console::TextColor(kWhite);
  console::GotoXY(kQuestionColumn, kPromptRow);
  console::WriteLn(question.prompt);
  console::GotoXY(kQuestionColumn, kInputRow);
  console::Write(std::string("-").append(static_cast<std::size_t>(question.input_width), ' '));
  console::TextColor(kLightGrey);

  int row = kFirstListRow;
  for (int listed = k + 1; listed <= n; ++listed, ++row) {
    console::GotoXY(kQuestionColumn, row);
    console::WriteLn(ListTextAtStep(form.questions[listed - 1], k));
  }
  if (k > 1) {
    // Covers the row that the list has just left.
    console::GotoXY(kQuestionColumn, row);
    console::WriteLn(std::string(static_cast<std::size_t>(ClearingBlanksAtStep(form, k)), ' '));
  }

  console::GotoXY(kAnswerColumn, kInputRow);
  form_answers.answers[k - 1] = console::ReadLine();
}

void TakeStatement() {
  ChangeScreenWithFades(DrawStatementScreen);
  console::GotoXY(kStatementColumn, kFirstStatementRow);
  ShowCursor();
  for (int i = 1; i <= kStatementLines; ++i) {
    form_answers.statement[i - 1] = console::ReadLine();
    if (i < kStatementLines) console::GotoXY(kStatementColumn, kFirstStatementRow + i);
  }
  HideCursor();
}

}  // namespace

const FormAnswers& CurrentFormAnswers() { return form_answers; }
void ResetFormEngine() { form_answers = FormAnswers{}; }

std::string_view ListTextAtStep(const FormQuestion& listed, int current) {
  for (const ListTextAt& special : listed.list_text_at) {
    if (special.at_question == current) return special.text;
  }
  return listed.list_text;
}

int ClearingBlanksAtStep(const ApplicationForm& form, int current) {
  for (const ClearingBlanksAt& special : form.clearing_blanks_at) {
    if (special.at_question == current) return special.blanks;
  }
  return form.clearing_blanks;
}

String255 ApplicationFileName(std::string_view handle, std::string_view suffix) {
  std::string name(handle.substr(0, 2));
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  String255 file_name(name);
  file_name += suffix;
  return file_name;
}

void RunApplicationForm(const ApplicationForm& form) {
  ChangeScreenWithFades(DrawFormScreen);

  CheckApplicationFileCanBeMade(form.file_name_suffix);
  const int n = static_cast<int>(form.questions.size());
  for (int k = 1; k <= n; ++k) AskQuestion(form, k);

  form_answers.file_name = ApplicationFileName(form_answers.answers[0].View(), form.file_name_suffix);
  dos::TextFile file;
  file.Rewrite(form_answers.file_name.View());
  for (const AnswerLine& line : form.answer_lines) {
    file.Write(line.label);
    file.WriteLn(form_answers.answers[line.question - 1].View());
  }

  TakeStatement();
  file.WriteLn(kStatementHeader);
  for (const String255& line : form_answers.statement) file.WriteLn(line.View());
  file.Close();
}
