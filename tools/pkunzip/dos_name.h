// DOS names for extracted files: upper case, at most 8 characters, a dot and
// at most 3, and unique within one extraction, so that every file fits the
// door's 12-character name field and none overwrites another.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pkunzip {

struct ShortName {
  std::string stem;       // valid DOS characters, upper case, not cut to 8 yet
  std::string extension;  // valid DOS characters, upper case, not cut to 3 yet
  bool exact = false;     // the long name already was this 8.3 name, up to case
};

// Splits a file name (no directory part) at its last dot, upper-cases it,
// drops spaces, inner dots and leading dots and turns every character DOS
// does not allow into '_'.
ShortName ShortNameOf(std::string_view file_name);

// The name already is a DOS name as ShortNameOf would keep it, case
// included: a quick look that makes no ShortName.
bool IsDosName(std::string_view file_name);

// A DOS name in place, as a file is opened under it; empty when no free
// name was left.
struct DosName {
  char text[13] = {};  // at most 12 characters and their NUL
  const char* c_str() const { return text; }
  std::string_view view() const { return text; }
  bool empty() const { return text[0] == '\0'; }
};

// The DOS name of each of `count` file names, in the same order. Names that
// already fit 8.3 keep it (first come, first served); the others, and a
// second name that differs from a kept one only in case, get "STEM~N.EXT"
// with the lowest free N. Empty only when no "~N" up to 9999999 is free.
std::vector<DosName> GiveDosNames(std::size_t count, const std::function<std::string_view(std::size_t)>& file_name_at);
// The same, each name as a string; nullopt where GiveDosNames leaves it empty.
std::vector<std::optional<std::string>> AssignDosNames(const std::vector<std::string>& file_names);
std::vector<std::optional<std::string>> AssignDosNames(const std::vector<std::string_view>& file_names);

}  // namespace pkunzip
