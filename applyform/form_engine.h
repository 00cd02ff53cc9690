// The question-list form engine: one engine runs the four application forms,
// each described by a constant ApplicationForm record.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "counted_string.h"

enum class Position { kNone, kArtist, kCoder, kDistroSite, kModdingPosition };

// A list text that differs from the usual one while question `at_question`
// (1-based) is being answered.
struct ListTextAt {
  int at_question;
  std::string_view text;
};

struct FormQuestion {
  std::string_view prompt;  // trailing blanks belong to it
  std::string_view list_text;  // while listed below the current question
  int input_width;  // blanks behind the dash of the input line
  std::span<const ListTextAt> list_text_at = {};
};

// A clearing-blanks count that differs from the usual one at one question.
struct ClearingBlanksAt {
  int at_question;
  int blanks;
};

struct AnswerLine {
  std::string_view label;  // written exactly, trailing blanks included
  int question;  // 1-based number of the question whose answer follows
};

struct ApplicationForm {
  Position position;
  std::span<const FormQuestion> questions;
  int clearing_blanks;
  std::span<const ClearingBlanksAt> clearing_blanks_at;
  std::string_view file_name_suffix;
  std::span<const AnswerLine> answer_lines;
};

constexpr int kMaxFormQuestions = 17;
constexpr int kStatementLines = 10;
constexpr std::string_view kStatementHeader = "Why do ya wanna join quorbex?\?!?!";

// What the applicant typed; it stays in memory until the program ends.
struct FormAnswers {
  std::array<String255, kMaxFormQuestions> answers;
  std::array<String255, kStatementLines> statement;
  String255 file_name;
};
const FormAnswers& CurrentFormAnswers();
void ResetFormEngine();

// The list text of question `listed` (1-based) while question `current` is answered.
std::string_view ListTextAtStep(const FormQuestion& listed, int current);
// The number of clearing blanks written at question `current` (from the second on).
int ClearingBlanksAtStep(const ApplicationForm& form, int current);
// The application file's name: the handle's first two characters (or the whole
// handle when shorter) and the suffix, with each '/' among those characters
// made '_' so the file always lands in the current directory.
String255 ApplicationFileName(std::string_view handle, std::string_view suffix);

// Runs the form from the title screen to the written application file; returns
// with the statement screen still shown.
void RunApplicationForm(const ApplicationForm& form);
