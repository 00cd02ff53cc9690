/*
 * Sorts the words in one pass into options, stored at once, and positional words, whose meaning is
 * settled by their order only after the loop. The first bad word ends the parse with `ok` still
 * false and `command` perhaps partly filled, so callers must look at `ok` first.
 */
#include "command_line.h"

#include <cctype>

namespace pkunzip {
namespace {

// On DOS "*.*" is every file, also one without an extension.
std::string DosSpec(const std::string& spec) { return spec == "*.*" ? "*" : spec; }

bool HasWildcard(const std::string& word) {
  return word.find_first_of("*?[") != std::string::npos;
}

}  // namespace

ParseResult ParseCommandLine(const std::vector<std::string>& words,
                             const std::function<bool(const std::string&)>& is_directory) {
  ParseResult result;
  Command& command = result.command;
  std::vector<std::string> positional;
  for (const std::string& word : words) {
    // The size test keeps word[1] in range; an empty word or a lone "-" counts as positional.
    if (word.size() < 2 || word[0] != '-') {
      positional.push_back(word);
      continue;
    }
    // tolower is undefined for negative values, which a plain char above 0x7F may have, hence the
    // cast.
    const char option = static_cast<char>(std::tolower(static_cast<unsigned char>(word[1])));
    if (option == 'x') {
      if (word.size() == 2) {
        result.error = "option -x needs a file spec: -x<spec>";
        return result;
      }
      command.exclusions.push_back(DosSpec(word.substr(2)));
    } else if (option == 'o' && word.size() == 2) {
      command.overwrite = true;
    } else {
      result.error = "unknown option " + word;
      return result;
    }
  }
  if (positional.empty()) {
    result.error = "no archive given";
    return result;
  }
  command.archive = positional[0];
  std::size_t first_spec = 1;
  if (positional.size() > 1) {
    const std::string& word = positional[1];
    const bool looks_like_a_path = word.find('/') != std::string::npos;
    // The directory is looked up only for a wildcard word without '/'. "A.ZIP OUT *.*" gives
    // target "OUT" and spec "*"; "A.ZIP *.TXT", with no such directory, keeps target "." and
    // leaves first_spec at 1.
    if (!HasWildcard(word) || looks_like_a_path || is_directory(word)) {
      command.target = word;
      first_spec = 2;
    }
  }
  for (std::size_t i = first_spec; i < positional.size(); ++i) command.specs.push_back(DosSpec(positional[i]));
  result.ok = true;
  return result;
}

std::string UsageText() {
  return "Usage: pkunzip.exe [-o] [-x<spec>]... archive [target directory] [spec]...\n"
         "  -o        overwrite files in the target without asking\n"
         "  -x<spec>  leave out the members that match spec (may be given several times)\n"
         "  spec      members to extract, with * and ? (default: all)\n"
         "Names match without regard to case; stored directories are ignored and\n"
         "every file gets a DOS name (8.3, upper case).\n";
}

}  // namespace pkunzip
