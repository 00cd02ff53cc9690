// Whether the form's application file can be made here, known before the
// first question although the file is made only after the last answer.
#pragma once

#include <string_view>

// A current directory that takes no new file ends the program now, with the
// runtime error the application file would get at the end, so that no answer
// is typed for nothing; unless an application file of the form (name ending
// in `suffix`) that may be written is here already, which can take the answers.
void CheckApplicationFileCanBeMade(std::string_view suffix);
