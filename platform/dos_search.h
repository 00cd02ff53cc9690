// The DOS directory search (find first / find next) on a Linux directory.
// It finds plain files only: never directories, special files, symbolic links
// or hidden files (names beginning with a dot). A Linux directory has no order
// of its own, so names come in the byte order of their names and a listing is
// the same from run to run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

constexpr std::uint8_t kAttrReadOnly = 0x01;
constexpr std::uint8_t kAttrHidden = 0x02;
constexpr std::uint8_t kAttrSystem = 0x04;
constexpr std::uint8_t kAttrVolume = 0x08;
constexpr std::uint8_t kAttrDirectory = 0x10;
constexpr std::uint8_t kAttrArchive = 0x20;

struct SearchRec {
  std::string name;  // the name alone, without the directory
  std::uint8_t attr = 0;
  std::int64_t size = 0;
};

// A DOS wildcard match, ignoring case: '*' any run, '?' one character, and
// "*.*" every name, also one without a dot.
bool MatchesWildcard(std::string_view pattern, std::string_view name);

class DirSearch {
 public:
  // `pattern` is a directory, '/', and a wildcard ("temp/*.*"); a pattern
  // without '/' searches the current directory. Returns 0 or kNoMoreFiles.
  int FindFirst(std::string_view pattern, std::uint8_t attr, SearchRec* found);
  int FindNext(SearchRec* found);

 private:
  std::vector<SearchRec> matches_;
  std::size_t next_ = 0;
};

}  // namespace dos
