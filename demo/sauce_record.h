// The SAUCE record at the end of an ANSI file, written by the published
// SAUCE 00 layout: EOF (1Ah), an optional "COMNT" block of 64-byte lines,
// then the 128-byte record.
#pragma once

#include <string>
#include <vector>

namespace demo {

struct SauceInfo {
  std::string title;   // up to 35 characters
  std::string author;  // up to 20
  std::string group;   // up to 20
  std::string date;    // "CCYYMMDD"
  int rows = 25;       // TInfo2: lines of the picture
  std::vector<std::string> comments;  // up to 255 lines of up to 64 characters
};

// `art` followed by the EOF mark, the comment block and the record; the
// record's file size is that of `art` alone.
std::string WithSauce(const std::string& art, const SauceInfo& info);

}  // namespace demo
