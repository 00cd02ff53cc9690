#include "dos_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "dos_error.h"

namespace dos {
namespace {

char Fold(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

bool Match(std::string_view p, std::string_view n) {
  // Iterative glob with one backtrack point for the last '*'.
  std::size_t pi = 0, ni = 0, star = std::string_view::npos, mark = 0;
  while (ni < n.size()) {
    if (pi < p.size() && (p[pi] == '?' || Fold(p[pi]) == Fold(n[ni]))) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = ni;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

}  // namespace

bool MatchesWildcard(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*") return true;
  return Match(pattern, name);
}

int DirSearch::FindFirst(std::string_view pattern, std::uint8_t /*attr*/, SearchRec* found) {
  // Plain files, read-only ones included, are found whatever the attribute
  // asks; hidden and system files and directories never are.
  matches_.clear();
  next_ = 0;
  const std::size_t slash = pattern.rfind('/');
  const std::string dir = slash == std::string_view::npos ? std::string(".")
                          : slash == 0                    ? std::string("/")
                                                          : std::string(pattern.substr(0, slash));
  const std::string_view wildcard = slash == std::string_view::npos ? pattern : pattern.substr(slash + 1);

  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return kPathNotFound;
  const int dfd = ::dirfd(d);
  while (const dirent* entry = ::readdir(d)) {
    const std::string_view name = entry->d_name;
    if (name.empty() || name[0] == '.') continue;
    if (!MatchesWildcard(wildcard, name)) continue;
    struct stat st;
    if (::fstatat(dfd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    SearchRec rec;
    rec.name = std::string(name);
    rec.attr = static_cast<std::uint8_t>(kAttrArchive | ((st.st_mode & S_IWUSR) ? 0 : kAttrReadOnly));
    rec.size = st.st_size;
    matches_.push_back(std::move(rec));
  }
  ::closedir(d);
  std::sort(matches_.begin(), matches_.end(),
            [](const SearchRec& a, const SearchRec& b) { return a.name < b.name; });
  return FindNext(found);
}

int DirSearch::FindNext(SearchRec* found) {
  if (next_ >= matches_.size()) return kNoMoreFiles;
  *found = matches_[next_++];
  return kOk;
}

}  // namespace dos
