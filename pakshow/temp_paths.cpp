#include "temp_paths.h"

#include "door_state.h"

bool HaveExtractionDirectory() { return !Door.extraction_directory.Empty(); }

String255 TempPath(std::string_view name) {
  String255 path = Door.extraction_directory;
  path += "/";
  path += name;
  return path;
}

String255 TempSearchPattern() { return TempPath("*.*"); }
