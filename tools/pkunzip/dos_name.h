// DOS names for extracted files: upper case, at most 8 characters, a dot and
// at most 3, and unique within one extraction, so that every file fits the
// door's 12-character name field and none overwrites another.
#pragma once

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

// The DOS name of every file name, in the same order. Names that already fit
// 8.3 keep it (first come, first served); the others, and a second name that
// differs from a kept one only in case, get "STEM~N.EXT" with the lowest free
// N. nullopt only when no "~N" up to 9999999 is free.
std::vector<std::optional<std::string>> AssignDosNames(const std::vector<std::string>& file_names);
std::vector<std::optional<std::string>> AssignDosNames(const std::vector<std::string_view>& file_names);

}  // namespace pkunzip
