#include "dos_name.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "name_set.h"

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

std::vector<DosName> GiveDosNames(std::size_t count, const std::function<std::string_view(std::size_t)>& file_name_at) {
  // Each place first holds its short name cut to 8.3, which a name that
  // already was a DOS name keeps; the others get a tail below. The names
  // given so far are known by their places, which neither grow nor move, so
  // a pack of thousands of long names costs little more than their count.
  std::vector<DosName> names(count);
  std::vector<bool> given(count);
  const auto name_at = [&names](std::uint32_t place) { return names[place].view(); };
  NameSet<decltype(name_at)> taken(count, name_at);
  const auto write = [&names](std::size_t i, std::string_view stem, std::string_view extension) {
    char* end = std::copy(stem.begin(), stem.end(), names[i].text);
    if (!extension.empty()) {
      *end++ = '.';
      end = std::copy(extension.begin(), extension.end(), end);
    }
    *end = '\0';
  };
  for (std::size_t i = 0; i < count; ++i) {
    const ShortName short_name = ShortNameWithin(file_name_at(i), kStemLength, kExtensionLength);
    write(i, short_name.stem, short_name.extension);
    given[i] = short_name.exact && taken.Insert(static_cast<std::uint32_t>(i));
  }

  // Where the search for a free tail goes on. Every candidate name is made
  // from the first 6 characters of the stem, the extension and N, and a
  // candidate once taken stays taken, so the search for the next name with
  // the same 6 characters and extension can start where the last one ended:
  // a thousand names with one prefix do not test the same tails again.
  std::unordered_map<std::string, int> next_tail;
  for (std::size_t i = 0; i < count; ++i) {
    if (given[i]) continue;
    // The short name in its place has no dot but the one before its extension.
    const std::string_view fitted = names[i].view();
    const std::size_t dot = fitted.find('.');
    const std::string stem(fitted.substr(0, dot));
    const std::string extension(dot == std::string_view::npos ? std::string_view() : fitted.substr(dot + 1));
    std::string key = stem.substr(0, kStemLength - 2);
    key += '.';
    key += extension;
    int& n = next_tail.try_emplace(key, 1).first->second;
    for (; n <= kLastTail && !given[i]; ++n) {
      char tail[kStemLength + 1];
      const int tail_length = std::snprintf(tail, sizeof tail, "~%d", n);
      std::string candidate = stem.substr(0, kStemLength - static_cast<std::size_t>(tail_length));
      candidate.append(tail, static_cast<std::size_t>(tail_length));
      write(i, candidate, extension);
      given[i] = taken.Insert(static_cast<std::uint32_t>(i));
    }
    if (!given[i]) names[i].text[0] = '\0';
  }
  return names;
}

std::vector<std::optional<std::string>> AssignDosNames(const std::vector<std::string>& file_names) {
  return AssignDosNames(std::vector<std::string_view>(file_names.begin(), file_names.end()));
}

std::vector<std::optional<std::string>> AssignDosNames(const std::vector<std::string_view>& file_names) {
  const std::vector<DosName> given =
      GiveDosNames(file_names.size(), [&file_names](std::size_t i) { return file_names[i]; });
  std::vector<std::optional<std::string>> names(given.size());
  for (std::size_t i = 0; i < given.size(); ++i) {
    if (!given[i].empty()) names[i] = std::string(given[i].view());
  }
  return names;
}

}  // namespace pkunzip
