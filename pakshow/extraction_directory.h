// The door's own directory inside the temporary directory, for one session:
// packs are extracted, listed, viewed and emptied there, so that whatever the
// BBS keeps in the temporary directory (drop files, a node's packs.dat) stays
// untouched, and the door deletes only what it extracted.
#pragma once

#include <cstddef>
#include <string_view>

// Lower case with a leading dot: no member name pkunzip.exe gives (DOS 8.3,
// upper case) can be it. Six random characters follow.
constexpr std::string_view kExtractionDirectoryPrefix = ".pakshow-";
// A member's path in it (directory, '/', an 8.3 name) must fit 255 characters.
constexpr std::size_t kLongestTemporaryDirectory = 255 - (1 + 12) - (1 + kExtractionDirectoryPrefix.size() + 6);

// Made at start-up inside Door.temp_directory (mode 0700); its name is
// Door.extraction_directory and its lock Door.extraction_lock, the one place
// the directory is kept: this object only marks the session's scope. Removed
// whole, subdirectories included, when the session ends in any way, as the
// stack unwinds. The session holds the lock while it runs; a directory of
// this prefix in T whose lock nobody holds was left by a session killed
// outright, and goes at the next start. When it cannot be made the sysop log
// says why and the door extracts nothing, as into a directory it may not
// write.
class ExtractionDirectory {
 public:
  ExtractionDirectory();
  ~ExtractionDirectory();
  ExtractionDirectory(const ExtractionDirectory&) = delete;
  ExtractionDirectory& operator=(const ExtractionDirectory&) = delete;
};
