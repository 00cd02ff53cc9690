#include "form_engine.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "console.h"
#include "crunched_screens.h"
#include "dos_error.h"
#include "dos_file.h"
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
  console::Write("-" + std::string(static_cast<std::size_t>(question.input_width), ' '));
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

// An application file of the form that is here already and may be written
// takes the answers even where no new file may be made.
bool WritableApplicationFileHere(std::string_view suffix) {
  DIR* dir = ::opendir(".");
  if (dir == nullptr) return false;
  bool found = false;
  while (const dirent* entry = found ? nullptr : ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    struct stat st;
    found = name.size() <= suffix.size() + 2 && name.ends_with(suffix) && ::stat(entry->d_name, &st) == 0 &&
            S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) != 0 &&
            ::faccessat(AT_FDCWD, entry->d_name, W_OK, AT_EACCESS) == 0;
  }
  ::closedir(dir);
  return found;
}

// The application file is made only after the last answer, but whether it
// can be is known before the first: a directory that takes no new file ends
// the program now, with the runtime error the file would get, so that no
// answer is typed for nothing. The trial file has no name, so nothing is left
// behind; where none can be made, a named one that is removed at once tells
// the error a file's creation gives here.
void CheckApplicationFileCanBeMade(std::string_view suffix) {
  dos::File unnamed;
  if (unnamed.CreateUnnamed(".") == dos::kOk) return;
  const std::string name = ".applyform-trial-" + std::to_string(::getpid());
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
    ::unlink(name.c_str());
    return;
  }
  const int why = errno;
  if (why != EEXIST && !WritableApplicationFileHere(suffix)) dos::RunError(dos::ErrorFromErrno(why));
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
