#include "spec_match.h"

namespace pkunzip {
namespace {

char Fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Matches the set that starts just behind '[' at spec[i] against c; sets `end`
// to the index behind ']'. false for `end` == npos: an unclosed set, which
// then matches nothing.
bool MatchSet(std::string_view spec, std::size_t i, char c, std::size_t& end) {
  bool negate = false;
  if (i < spec.size() && (spec[i] == '!' || spec[i] == '^')) {
    negate = true;
    ++i;
  }
  bool found = false;
  bool first = true;
  while (i < spec.size() && (spec[i] != ']' || first)) {
    first = false;
    char low = spec[i];
    if (low == '\\' && i + 1 < spec.size()) low = spec[++i];
    char high = low;
    if (i + 2 < spec.size() && spec[i + 1] == '-' && spec[i + 2] != ']') {
      high = spec[i + 2];
      i += 2;
    }
    const char f = Fold(c);
    if ((f >= Fold(low) && f <= Fold(high)) || (c >= low && c <= high)) found = true;
    ++i;
  }
  if (i >= spec.size()) {
    end = std::string_view::npos;
    return false;
  }
  end = i + 1;
  return found != negate;
}

}  // namespace

bool MatchesSpec(std::string_view spec, std::string_view name) {
  // Iterative with one backtrack point for the last '*': linear in practice
  // and never deep recursion on a hostile spec.
  std::size_t p = 0, s = 0;
  std::size_t star_p = std::string_view::npos, star_s = 0;
  while (s < name.size()) {
    if (p < spec.size()) {
      const char c = spec[p];
      if (c == '*') {
        star_p = ++p;
        star_s = s;
        continue;
      }
      if (c == '?') {
        ++p;
        ++s;
        continue;
      }
      if (c == '[') {
        std::size_t end = 0;
        if (MatchSet(spec, p + 1, name[s], end)) {
          p = end;
          ++s;
          continue;
        }
        if (end == std::string_view::npos) return false;
      } else {
        std::size_t q = p;
        if (c == '\\' && q + 1 < spec.size()) ++q;
        if (Fold(spec[q]) == Fold(name[s])) {
          p = q + 1;
          ++s;
          continue;
        }
      }
    }
    if (star_p == std::string_view::npos) return false;
    p = star_p;
    s = ++star_s;
  }
  while (p < spec.size() && spec[p] == '*') ++p;
  return p == spec.size();
}

bool IsSelected(std::string_view name, const std::vector<std::string>& specs,
                const std::vector<std::string>& exclusions) {
  bool wanted = specs.empty();
  for (const std::string& spec : specs) {
    if (MatchesSpec(spec, name)) {
      wanted = true;
      break;
    }
  }
  if (!wanted) return false;
  for (const std::string& exclusion : exclusions) {
    if (MatchesSpec(exclusion, name)) return false;
  }
  return true;
}

}  // namespace pkunzip
