#include "dos_name.h"

#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace pkunzip {
namespace {

constexpr std::size_t kStemLength = 8;
constexpr std::size_t kExtensionLength = 3;
constexpr int kLastTail = 9999999;  // "~9999999" fills all 8 characters of a stem

bool IsDosNameCharacter(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return c != '\0' && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Appends the DOS form of `part` to `out`; false when anything was dropped or
// replaced.
bool AppendDosCharacters(std::string_view part, std::string& out) {
  bool unchanged = true;
  for (char c : part) {
    c = UpperAscii(c);
    if (c == ' ' || c == '.') {
      unchanged = false;
    } else if (IsDosNameCharacter(c)) {
      out += c;
    } else {
      out += '_';
      unchanged = false;
    }
  }
  return unchanged;
}

std::string Join(std::string_view stem, std::string_view extension) {
  std::string name(stem);
  if (!extension.empty()) {
    name += '.';
    name += extension;
  }
  return name;
}

}  // namespace

ShortName ShortNameOf(std::string_view file_name) {
  ShortName result;
  std::string_view rest = file_name;
  bool unchanged = true;
  while (!rest.empty() && rest.front() == '.') {
    rest.remove_prefix(1);
    unchanged = false;
  }
  const std::size_t dot = rest.rfind('.');
  std::string_view stem = rest.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
  if (dot != std::string_view::npos && extension.empty()) unchanged = false;  // "NAME." loses its dot
  unchanged &= AppendDosCharacters(stem, result.stem);
  unchanged &= AppendDosCharacters(extension, result.extension);
  if (result.stem.empty()) {
    result.stem.assign(1, '_');
    unchanged = false;
  }
  result.exact = unchanged && result.stem.size() <= kStemLength &&
                 result.extension.size() <= kExtensionLength;
  return result;
}

std::vector<std::optional<std::string>> AssignDosNames(const std::vector<std::string>& file_names) {
  return AssignDosNames(std::vector<std::string_view>(file_names.begin(), file_names.end()));
}

std::vector<std::optional<std::string>> AssignDosNames(const std::vector<std::string_view>& file_names) {
  // Of each short name only what a DOS name can hold is kept: a pack of
  // thousands of long names costs no more than one of short ones.
  struct Fitted {
    std::string stem;       // at most 8 characters
    std::string extension;  // at most 3
    bool exact;
  };
  std::vector<Fitted> shorts;
  shorts.reserve(file_names.size());
  for (std::string_view name : file_names) {
    ShortName short_name = ShortNameOf(name);
    if (short_name.stem.size() > kStemLength) short_name.stem.resize(kStemLength);
    if (short_name.extension.size() > kExtensionLength) short_name.extension.resize(kExtensionLength);
    shorts.push_back({std::move(short_name.stem), std::move(short_name.extension), short_name.exact});
  }
  std::vector<std::optional<std::string>> names(file_names.size());

  std::unordered_set<std::string> taken;
  for (std::size_t i = 0; i < shorts.size(); ++i) {
    if (!shorts[i].exact) continue;
    std::string name = Join(shorts[i].stem, shorts[i].extension);
    if (taken.insert(name).second) names[i] = std::move(name);
  }

  // Where the search for a free tail goes on. Every candidate name is made
  // from the first 6 characters of the stem, the extension and N, and a
  // candidate once taken stays taken, so the search for the next name with
  // the same 6 characters and extension can start where the last one ended:
  // a thousand names with one prefix do not test the same tails again.
  std::unordered_map<std::string, int> next_tail;
  for (std::size_t i = 0; i < shorts.size(); ++i) {
    if (names[i]) continue;
    const std::string& extension = shorts[i].extension;
    std::string key = shorts[i].stem.substr(0, kStemLength - 2);
    key += '.';
    key += extension;
    int& n = next_tail.try_emplace(key, 1).first->second;
    for (; n <= kLastTail; ++n) {
      const std::string tail = '~' + std::to_string(n);
      std::string stem = shorts[i].stem.substr(0, kStemLength - tail.size());
      stem += tail;
      std::string name = Join(stem, extension);
      if (taken.insert(name).second) {
        names[i] = std::move(name);
        ++n;
        break;
      }
    }
  }
  return names;
}

}  // namespace pkunzip
