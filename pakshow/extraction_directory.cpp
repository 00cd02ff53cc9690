#include "extraction_directory.h"

#include <unistd.h>

#include <string>

#include "door_state.h"
#include "private_directory.h"
#include "sysop_log.h"

ExtractionDirectory::ExtractionDirectory() {
  Door.extraction_directory.length = 0;
  Door.extraction_lock = -1;
  const std::string_view temp = Door.temp_directory.View();
  if (temp.size() > kLongestTemporaryDirectory) {
    sysop_log::Write("temporary directory " + std::string(temp) + ": longer than " +
                     std::to_string(kLongestTemporaryDirectory) + " characters; no pack can be extracted");
    return;
  }
  // What sessions killed outright left in T; a running session's directory is locked.
  for (const std::string& failure : platform::RemoveAbandonedDirectories(std::string(temp), kExtractionDirectoryPrefix)) {
    sysop_log::Write(failure);
  }
  std::string error;
  const std::string made = platform::MakeLockedDirectory(
      std::string(temp) + "/" + std::string(kExtractionDirectoryPrefix), Door.extraction_lock, error);
  if (made.empty()) {
    sysop_log::Write("temporary directory " + std::string(temp) + " missing or not writable: " + error +
                     "; no pack can be extracted");
    return;
  }
  Door.extraction_directory = made;
}

ExtractionDirectory::~ExtractionDirectory() {
  if (!Door.extraction_directory.Empty()) {
    std::string error;
    if (!platform::RemoveTree(Door.extraction_directory.Str(), error)) sysop_log::Write(error);
    Door.extraction_directory.length = 0;
  }
  if (Door.extraction_lock >= 0) ::close(Door.extraction_lock);
  Door.extraction_lock = -1;
}
