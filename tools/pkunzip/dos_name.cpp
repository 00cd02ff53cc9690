#include "dos_name.h"

#include <algorithm>
#include <cstdint>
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

// Appends the DOS form of `part` to `out`, at most `room` characters of it;
// false when anything was dropped or replaced. `length` counts the whole DOS
// form, what did not fit too.
bool AppendDosCharacters(std::string_view part, std::size_t room, std::string& out, std::size_t& length) {
  bool unchanged = true;
  for (char c : part) {
    c = UpperAscii(c);
    if (c == ' ' || c == '.') {
      unchanged = false;
      continue;
    }
    if (!IsDosNameCharacter(c)) {
      c = '_';
      unchanged = false;
    }
    if (length++ < room) out += c;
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

// ShortNameOf with the stem kept to `stem_room` characters and the extension
// to `extension_room`; `exact` still judges the whole name.
ShortName ShortNameWithin(std::string_view file_name, std::size_t stem_room, std::size_t extension_room) {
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
  std::size_t stem_length = 0;
  std::size_t extension_length = 0;
  unchanged &= AppendDosCharacters(stem, stem_room, result.stem, stem_length);
  unchanged &= AppendDosCharacters(extension, extension_room, result.extension, extension_length);
  if (result.stem.empty()) {
    result.stem.assign(1, '_');
    unchanged = false;
  }
  result.exact = unchanged && stem_length <= kStemLength && extension_length <= kExtensionLength;
  return result;
}

}  // namespace

ShortName ShortNameOf(std::string_view file_name) {
  return ShortNameWithin(file_name, std::string_view::npos, std::string_view::npos);
}

bool IsDosName(std::string_view file_name) {
  const std::size_t dot = file_name.find('.');
  const std::string_view stem = file_name.substr(0, dot);
  const std::string_view extension = dot == std::string_view::npos ? std::string_view() : file_name.substr(dot + 1);
  const auto all_dos = [](std::string_view part) { return std::all_of(part.begin(), part.end(), IsDosNameCharacter); };
  if (stem.empty() || stem.size() > kStemLength || !all_dos(stem)) return false;
  return dot == std::string_view::npos ||
         (!extension.empty() && extension.size() <= kExtensionLength && all_dos(extension));
}

std::vector<std::optional<std::string>> AssignDosNames(const std::vector<std::string>& file_names) {
  return AssignDosNames(std::vector<std::string_view>(file_names.begin(), file_names.end()));
}

std::vector<std::optional<std::string>> AssignDosNames(const std::vector<std::string_view>& file_names) {
  // Of each short name only what a DOS name can hold is kept, in place: a
  // pack of thousands of long names costs no more than one of short ones.
  struct Fitted {
    char stem[kStemLength];
    char extension[kExtensionLength];
    std::uint8_t stem_length;
    std::uint8_t extension_length;
    bool exact;
    std::string_view Stem() const { return {stem, stem_length}; }
    std::string_view Extension() const { return {extension, extension_length}; }
  };
  std::vector<Fitted> shorts(file_names.size());
  for (std::size_t i = 0; i < file_names.size(); ++i) {
    const ShortName short_name = ShortNameWithin(file_names[i], kStemLength, kExtensionLength);
    Fitted& fitted = shorts[i];
    fitted.stem_length = static_cast<std::uint8_t>(short_name.stem.copy(fitted.stem, kStemLength));
    fitted.extension_length = static_cast<std::uint8_t>(short_name.extension.copy(fitted.extension, kExtensionLength));
    fitted.exact = short_name.exact;
  }
  std::vector<std::optional<std::string>> names(file_names.size());

  // The names given so far, as views of their places in `names`, which
  // neither grows nor moves while they are given.
  std::unordered_set<std::string_view> taken;
  taken.reserve(file_names.size());
  const auto give = [&](std::size_t i, std::string& name) {
    if (taken.contains(name)) return false;
    names[i] = std::move(name);
    taken.insert(*names[i]);
    return true;
  };
  for (std::size_t i = 0; i < shorts.size(); ++i) {
    if (!shorts[i].exact) continue;
    std::string name = Join(shorts[i].Stem(), shorts[i].Extension());
    give(i, name);
  }

  // Where the search for a free tail goes on. Every candidate name is made
  // from the first 6 characters of the stem, the extension and N, and a
  // candidate once taken stays taken, so the search for the next name with
  // the same 6 characters and extension can start where the last one ended:
  // a thousand names with one prefix do not test the same tails again.
  std::unordered_map<std::string, int> next_tail;
  for (std::size_t i = 0; i < shorts.size(); ++i) {
    if (names[i]) continue;
    const std::string_view extension = shorts[i].Extension();
    std::string key(shorts[i].Stem().substr(0, kStemLength - 2));
    key += '.';
    key += extension;
    int& n = next_tail.try_emplace(key, 1).first->second;
    for (; n <= kLastTail; ++n) {
      const std::string tail = '~' + std::to_string(n);
      std::string stem(shorts[i].Stem().substr(0, kStemLength - tail.size()));
      stem += tail;
      std::string name = Join(stem, extension);
      if (give(i, name)) {
        ++n;
        break;
      }
    }
  }
  return names;
}

}  // namespace pkunzip
