#include "temp_paths.h"

#include "door_state.h"

String255 TempPath(std::string_view name) {
  String255 path = Door.temp_directory;
  path += "/";
  path += name;
  return path;
}

String255 TempSearchPattern() { return TempPath("*.*"); }
