#include "extraction_directory.h"

#include <string>

#include "door_state.h"
#include "private_directory.h"
#include "sysop_log.h"

ExtractionDirectory::ExtractionDirectory() {
  Door.extraction_directory.length = 0;
  const std::string_view temp = Door.temp_directory.View();
  if (temp.size() > kLongestTemporaryDirectory) {
    sysop_log::Write("temporary directory " + std::string(temp) + ": longer than " +
                     std::to_string(kLongestTemporaryDirectory) + " characters; no pack can be extracted");
    return;
  }
  std::string error;
  const std::string made =
      platform::MakePrivateDirectory(std::string(temp) + "/" + std::string(kExtractionDirectoryPrefix), error);
  if (made.empty()) {
    sysop_log::Write("temporary directory " + std::string(temp) + " missing or not writable: " + error +
                     "; no pack can be extracted");
    return;
  }
  Door.extraction_directory = made;
}

ExtractionDirectory::~ExtractionDirectory() {
  if (Door.extraction_directory.Empty()) return;
  std::string error;
  if (!platform::RemoveTree(Door.extraction_directory.Str(), error)) sysop_log::Write(error);
  Door.extraction_directory.length = 0;
}
